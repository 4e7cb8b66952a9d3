#include "scanner/file_io.h"

#include <windows.h>

#include "common/win32/unique_any.h"

namespace mdl32cli {

using tirvex::win32::UniqueHandle;

std::string ExeFolder() {
  // A name cut at the buffer's end names another folder: a longer buffer,
  // up to the longest path there is, or none at all.
  for (DWORD size = MAX_PATH; size <= 32768; size *= 2) {
    std::string path(size, '\0');
    const DWORD length = GetModuleFileNameA(nullptr, path.data(), size);
    if (length == 0) return std::string();
    if (length < size) {
      path.resize(length);
      const size_t separator = path.find_last_of('\\');
      return separator == std::string::npos ? std::string() : path.substr(0, separator);
    }
  }
  return std::string();
}

// `error` is set only with kFailed, and `content` may then hold the part read so far.
ReadStatus ReadSmallFile(const std::string& path, size_t limit, std::string& content, std::string& error) {
  content.clear();
  // Deletion shared too, so that another check can move a new servers'
  // state file over the one read here.
  const UniqueHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, 0, nullptr));
  if (!file) {
    const DWORD code = GetLastError();
    // A missing folder is a different code, ERROR_PATH_NOT_FOUND, and so ends as kFailed.
    if (code == ERROR_FILE_NOT_FOUND) return ReadStatus::kMissing;
    error = DescribeError(code);
    return ReadStatus::kFailed;
  }
  // A pipe or a device under the name would hold the reader or never end.
  if (GetFileType(file.get()) != FILE_TYPE_DISK) {
    error = "it is not a plain file";
    return ReadStatus::kFailed;
  }
  char buffer[16 * 1024];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) {
      error = DescribeError(GetLastError());
      return ReadStatus::kFailed;
    }
    if (got == 0) return ReadStatus::kRead;
    // Tested before the append, so `content` never outgrows `limit`; a file of exactly `limit`
    // bytes passes.
    if (content.size() + got > limit) {
      error = "larger than " + std::to_string(limit / 1024) + " KiB";
      return ReadStatus::kFailed;
    }
    content.append(buffer, got);
  }
}

TemporaryFile::~TemporaryFile() {
  // The handle shares nothing, so the file could not be deleted while it is open.
  Close();
  if (!path_.empty()) DeleteFileA(path_.c_str());
}

bool TemporaryFile::Create(const std::string& folder, std::string& error) {
  char name[MAX_PATH];
  if (GetTempFileNameA(folder.c_str(), "mdl", 0, name) == 0) {
    error = "no temporary file can be made beside it (" + DescribeError(GetLastError()) + ")";
    return false;
  }
  // Stored before the open, so the destructor removes the file even if that open fails.
  path_ = name;
  // GetTempFileNameA, given 0, has already created the file, hence TRUNCATE_EXISTING.
  handle_.reset(CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!handle_) {
    error = "no temporary file can be made beside it (" + DescribeError(GetLastError()) + ")";
    return false;
  }
  return true;
}

void TemporaryFile::Close() { handle_.reset(); }

}  // namespace mdl32cli
