/*
 * Reads a file into a string and replaces a file's content through a temporary copy.
 * ReplaceFileContent has FolderOf name the folder, fills the copy with WriteAll and moves it over
 * the original, while a TemporaryFile deletes the copy if a step fails. LastError reads the
 * thread's last error code, so it has to run before another API call changes that code.
 */
#include "tools/mdl32cli/file_io.h"

#include <windows.h>

#include "scanner/win32/unique_any.h"

namespace mdl32cli {
namespace {

using tirvex::win32::UniqueHandle;

std::string LastError() { return DescribeError(GetLastError()); }

// A root keeps its backslash, because "C:" alone means the current folder of that drive:
// "C:\a.txt" gives "C:\", "C:a.txt" gives "C:", "C:\x\a.txt" gives "C:\x" and "a.txt" gives ".".
std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of("\\/");
  if (slash == std::string::npos) return path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) : ".";
  return slash == 0 || (slash == 2 && path[1] == ':') ? path.substr(0, slash + 1) : path.substr(0, slash);
}

// Deletes a temporary file unless it was handed on.
class TemporaryFile {
 public:
  explicit TemporaryFile(std::string path) : path_(std::move(path)) {}
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    if (!path_.empty()) DeleteFileA(path_.c_str());
  }
  const std::string& path() const { return path_; }
  void Keep() { path_.clear(); }

 private:
  std::string path_;
};

bool WriteAll(HANDLE file, const std::string& content) {
  size_t done = 0;
  while (done < content.size()) {
    // At most 1 MiB a call, so the size fits a DWORD; a short write goes on from `done`.
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(content.size() - done, 1 << 20));
    DWORD written = 0;
    // A success that wrote nothing would otherwise repeat this loop forever.
    if (!WriteFile(file, content.data() + done, chunk, &written, nullptr) || written == 0) return false;
    done += written;
  }
  return FlushFileBuffers(file) != 0;
}

}  // namespace

bool ReadWholeFile(const std::string& path, std::string& content, std::string& error) {
  // Others may keep reading and writing; a file held without sharing fails.
  const UniqueHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file) {
    error = LastError();
    return false;
  }
  content.clear();
  char buffer[64 * 1024];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) {
      error = LastError();
      return false;
    }
    // A successful read of zero bytes marks the end of the file.
    if (got == 0) return true;
    content.append(buffer, got);
  }
}

bool ReplaceFileContent(const std::string& path, const std::string& content, std::string& error) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    error = LastError();
    return false;
  }
  if (attributes & FILE_ATTRIBUTE_READONLY) {
    error = "the file is read-only";
    return false;
  }
  char temporary[MAX_PATH];
  // With 0 as the number the call also creates the file, which is why it is opened with
  // TRUNCATE_EXISTING below.
  if (GetTempFileNameA(FolderOf(path).c_str(), "mdl", 0, temporary) == 0) {
    error = "no temporary file can be made beside it (" + LastError() + ")";
    return false;
  }
  // Declared outside the block, so that the handle, opened without sharing, is gone before the
  // file is moved or deleted.
  TemporaryFile written(temporary);
  {
    const UniqueHandle file(CreateFileA(written.path().c_str(), GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file || !WriteAll(file.get(), content)) {
      error = "the cured copy cannot be written (" + LastError() + ")";
      return false;
    }
  }
  // Hidden, system and archive carry over to the cured file.
  SetFileAttributesA(written.path().c_str(), attributes & ~FILE_ATTRIBUTE_DIRECTORY);
  if (!MoveFileExA(written.path().c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    error = "the original cannot be replaced (" + LastError() + ")";
    return false;
  }
  // The move used up the temporary name; an empty path leaves the destructor nothing to delete.
  written.Keep();
  return true;
}

}  // namespace mdl32cli
