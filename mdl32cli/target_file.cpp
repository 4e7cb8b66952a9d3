/*
 * Opens the file to check, reads it through one handle, and can swap a cured copy into its place.
 * Open settles the path, takes a write-blocking hold when a cure is wanted, and records what could
 * stand in a cure's way; CureBlocked reports that later. Read and Rewind share the handle's file
 * position, so a second pass over the data needs a Rewind first. Replace relies on the held handle
 * and on realPath_, so it may be called only after an Open for a cure and with CureBlocked empty.
 */
#include "mdl32cli/target_file.h"

#include <string_view>

namespace mdl32cli {
namespace {

constexpr DWORD kNameBuffer = 32 * 1024;  // the longest path Windows knows
constexpr int kHoldAttempts = 20;
constexpr DWORD kHoldRetryMs = 50;

bool StartsWith(std::string_view text, std::string_view start) { return text.substr(0, start.size()) == start; }

std::string FullPath(const std::string& name) {
  std::string full(kNameBuffer, '\0');
  // On success the length excludes the final NUL; for a buffer that is too small it is the size
  // needed. A failure and a path that does not fit both come back as an empty string.
  const DWORD length = GetFullPathNameA(name.c_str(), kNameBuffer, full.data(), nullptr);
  full.resize(length > 0 && length < kNameBuffer ? length : 0);
  return full;
}

// A "\\?\" path to the disk file that `name` would name if its last part
// were not a device name; empty when its folder is no folder either.
std::string LiteralPath(const std::string& name) {
  // Only the folder goes through FullPath; the last part is added back untouched, or Windows would
  // turn it into a device again. "C:\in\nul.com" gives "\\?\C:\in\nul.com", while "C:nul.com" is
  // resolved against the current folder of drive C.
  const size_t slash = name.find_last_of("\\/");
  std::string folder, last;
  if (slash != std::string::npos) {
    folder = name.substr(0, slash + 1);
    last = name.substr(slash + 1);
  } else if (name.size() >= 2 && name[1] == ':') {
    folder = name.substr(0, 2);
    last = name.substr(2);
  } else {
    folder = ".";
    last = name;
  }
  std::string full = FullPath(folder);
  if (full.empty() || StartsWith(full, "\\\\.\\")) return {};
  // The "\\?\" test must come first, since such a path also begins with "\\". A share changes
  // form: "\\server\share\" becomes "UNC\server\share\", and the prefix is put in front at the
  // end.
  if (StartsWith(full, "\\\\?\\")) full.erase(0, 4);
  else if (StartsWith(full, "\\\\")) full = "UNC\\" + full.substr(2);
  if (full.back() != '\\') full += '\\';
  return "\\\\?\\" + full + last;
}

// The NT form of a "\\?\" path, which a rename by handle takes whole, so
// that no part of it is read as a device name.
std::string NtPath(const std::string& path) { return "\\??\\" + path.substr(4); }

// Renames the file behind `file`; `newPath` is an NT path.
bool RenameHeld(HANDLE file, const std::string& newPath) {
  // This first call only counts the characters. The length is passed explicitly, so the count
  // holds no NUL; the one after the name comes from the zero-filled buffer.
  const int wide = MultiByteToWideChar(CP_ACP, 0, newPath.data(), static_cast<int>(newPath.size()), nullptr, 0);
  if (wide <= 0) return false;
  std::string buffer(sizeof(FILE_RENAME_INFO) + static_cast<size_t>(wide) * sizeof(WCHAR), '\0');
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  // A name already taken makes the rename fail instead of overwriting that file.
  info->ReplaceIfExists = FALSE;
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(wide * sizeof(WCHAR));
  MultiByteToWideChar(CP_ACP, 0, newPath.data(), static_cast<int>(newPath.size()), info->FileName, wide);
  return SetFileInformationByHandle(file, FileRenameInfo, info, static_cast<DWORD>(buffer.size())) != 0;
}

}  // namespace

bool TargetFile::Open(const std::string& name, bool forCure, std::string& reason) {
  if (StartsWith(name, "\\\\.\\") || StartsWith(name, "//./")) {
    reason = "not a disk file";
    return false;
  }
  std::string path = name;
  if (StartsWith(FullPath(name), "\\\\.\\")) {
    path = LiteralPath(name);
    if (path.empty()) {
      reason = "not a disk file";
      return false;
    }
  }
  // A program that has the file open for writing only for a moment (an
  // indexer, a copy that is just ending) is waited for a little.
  for (int attempt = 0; forCure && attempt < kHoldAttempts; ++attempt) {
    // No wait before the first attempt, so 20 attempts sleep 19 times, just under a second in all.
    if (attempt > 0) Sleep(kHoldRetryMs);
    handle_.reset(CreateFileA(path.c_str(), GENERIC_READ | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (handle_ || GetLastError() != ERROR_SHARING_VIOLATION) break;
  }
  if (forCure && !handle_) {
    const DWORD code = GetLastError();
    holdFailure_ = (code == ERROR_SHARING_VIOLATION ? "another program has it open for writing ("
                                                    : "it may not be replaced (") +
                   DescribeError(code) + ")";
  }
  // The fallback for a check, and for a cure whose hold failed. It shares write access, so a file
  // that another program is writing can still be read, but it lacks the DELETE access that
  // RenameHeld needs; holdFailure_ then keeps the cure from starting.
  if (!handle_)
    handle_.reset(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!handle_) {
    reason = DescribeError(GetLastError());
    return false;
  }
  BY_HANDLE_FILE_INFORMATION info = {};
  // Turns away pipes, consoles and other things that can be opened by name but are not files on a
  // disk.
  if (GetFileType(handle_.get()) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle_.get(), &info)) {
    handle_.reset();
    reason = "not a disk file";
    return false;
  }
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    handle_.reset();
    reason = "a folder";
    return false;
  }
  attributes_ = info.dwFileAttributes;
  if (forCure) {
    // A failure here does not fail Open: the check goes on, and only the cure is blocked through
    // realPathFailure_.
    std::string real(kNameBuffer, '\0');
    const DWORD length = GetFinalPathNameByHandleA(handle_.get(), real.data(), kNameBuffer,
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    // Kept as a "\\?\" path, which Windows takes literally: the file may be named like a device.
    if (length > 0 && length < kNameBuffer) realPath_ = real.substr(0, length);
    else realPathFailure_ = "where it really is cannot be found (" + DescribeError(GetLastError()) + ")";
  }
  return true;
}

bool TargetFile::Size(uint64_t& size, std::string& reason) const {
  LARGE_INTEGER value;
  if (!GetFileSizeEx(handle_.get(), &value)) {
    reason = "its size cannot be read (" + DescribeError(GetLastError()) + ")";
    return false;
  }
  size = static_cast<uint64_t>(value.QuadPart);
  return true;
}

bool TargetFile::Rewind(std::string& reason) {
  LARGE_INTEGER start = {};
  if (SetFilePointerEx(handle_.get(), start, nullptr, FILE_BEGIN)) return true;
  reason = "it cannot be read again from its start (" + DescribeError(GetLastError()) + ")";
  return false;
}

bool TargetFile::Read(char* buffer, size_t capacity, size_t& got, std::string& reason) {
  // A read at the end of the file succeeds with 0 bytes, so the caller tells the end by `got` and
  // an error by the false result.
  DWORD read = 0;
  if (!ReadFile(handle_.get(), buffer, static_cast<DWORD>(capacity), &read, nullptr)) {
    reason = "reading it failed (" + DescribeError(GetLastError()) + ")";
    return false;
  }
  got = read;
  return true;
}

std::string TargetFile::CureBlocked() const {
  // The texts below are filled only by an Open for a cure, so an empty answer means something only
  // after one.
  if (attributes_ & FILE_ATTRIBUTE_READONLY) return "the file is read-only";
  if (!holdFailure_.empty()) return holdFailure_;
  return realPathFailure_;
}

// "\\?\C:\in\a.exe" gives "\\?\C:\in\", with the last backslash kept so that a name can be
// appended directly. An empty realPath_ gives an empty folder.
std::string TargetFile::CureFolder() const { return realPath_.substr(0, realPath_.find_last_of('\\') + 1); }

bool TargetFile::Replace(TemporaryFile& cured, std::string& reason) {
  // Closed before the move below, which an open handle that does not share delete access would
  // block.
  cured.Close();
  // Hidden, system and archive carry over to the cured file.
  SetFileAttributesA(cured.path().c_str(), attributes_ & ~(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY));
  // The aside name lies in the file's own folder because a rename by handle cannot leave the
  // volume. Process 4242 at tick 98765 gives "mdl32cli-4242-98765.old".
  const std::string aside = CureFolder() + "mdl32cli-" + std::to_string(GetCurrentProcessId()) + "-" +
                            std::to_string(GetTickCount()) + ".old";
  if (!RenameHeld(handle_.get(), NtPath(aside))) {
    reason = "the original cannot be renamed aside (" + DescribeError(GetLastError()) + ")";
    return false;
  }
  // Without a replace flag the move fails if another program has meanwhile made a file of this
  // name, so that file is not overwritten. The original is then renamed back through the handle,
  // which still follows it under its aside name.
  if (!MoveFileExA(cured.path().c_str(), realPath_.c_str(), MOVEFILE_WRITE_THROUGH)) {
    reason = "the cured copy cannot take its place (" + DescribeError(GetLastError()) + ")";
    if (!RenameHeld(handle_.get(), NtPath(realPath_))) reason += "; the original is left as " + aside;
    return false;
  }
  cured.Keep();
  // The mark for deletion takes effect when the handle closes. If it cannot be set, the handle is
  // closed all the same and the file is deleted by name.
  FILE_DISPOSITION_INFO dispose = {TRUE};
  const bool disposed = SetFileInformationByHandle(handle_.get(), FileDispositionInfo, &dispose, sizeof dispose);
  handle_.reset();
  if (!disposed && !DeleteFileA(aside.c_str())) {
    // Unlike the false results above, this one comes with the cured copy already in place; only
    // the aside file is left over.
    reason = "the cured copy is in place, but the original is left as " + aside + " (" +
             DescribeError(GetLastError()) + ")";
    return false;
  }
  return true;
}

}  // namespace mdl32cli
