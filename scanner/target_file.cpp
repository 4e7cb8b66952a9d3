#include "scanner/target_file.h"

#include <winternl.h>

#include <cwchar>
#include <string_view>
#include <vector>

namespace mdl32cli {
namespace {

constexpr DWORD kNameBuffer = 32 * 1024;  // the longest path Windows knows
constexpr int kHoldAttempts = 20;
constexpr DWORD kHoldRetryMs = 50;

bool StartsWith(std::string_view text, std::string_view start) { return text.substr(0, start.size()) == start; }

std::wstring Widen(const std::string& text) {
  // By the ANSI code page, as CreateFileA would take the name.
  const int length = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length > 0 ? length : 0), L'\0');
  if (length > 0) MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

bool IsDrivePath(std::wstring_view path) {  // "X:\"
  return path.size() >= 3 && ((path[0] | 0x20) >= L'a' && (path[0] | 0x20) <= L'z') && path[1] == L':' &&
         path[2] == L'\\';
}

// The "\\?\" path of exactly the file `name` names, which Windows takes
// literally: no device names, and the trailing dots and blanks of the last
// part kept. (The Win32 rules would drop them and reach a neighbour: "trail."
// would open "trail".) Only the folder goes through GetFullPathNameW; the
// last part is appended as it was given. Empty when the name cannot be made
// into such a path.
std::wstring LiteralPath(const std::string& name, std::string& reason) {
  reason = name.empty() ? "no file name was given" : "it cannot be made into a full path";
  const std::wstring wide = Widen(name);
  if (wide.empty() || wide.find(L'\0') != std::wstring::npos) return {};
  if (wide.compare(0, 4, L"\\\\?\\") == 0) {  // already literal
    const std::wstring_view rest = std::wstring_view(wide).substr(4);
    if (IsDrivePath(rest) || (rest.size() > 4 && _wcsnicmp(rest.data(), L"UNC\\", 4) == 0)) return wide;
    reason = "not a disk file";
    return {};
  }
  size_t split = wide.find_last_of(L"\\/");
  split = split != std::wstring::npos ? split + 1 : wide.size() >= 2 && wide[1] == L':' ? 2 : 0;
  std::wstring folder = wide.substr(0, split);
  std::wstring last = wide.substr(split);
  if (last == L"." || last == L"..") {  // a folder by its relative name: resolved as a whole
    folder = wide + L'\\';
    last.clear();
  }
  if (folder.empty()) folder = L".\\";
  std::wstring full(kNameBuffer, L'\0');
  const DWORD got = GetFullPathNameW(folder.c_str(), kNameBuffer, full.data(), nullptr);
  if (got == 0 || got >= kNameBuffer) {
    reason += " (" + DescribeError(got == 0 ? GetLastError() : ERROR_FILENAME_EXCED_RANGE) + ")";
    return {};
  }
  full.resize(got);
  if (full.back() != L'\\') full += L'\\';
  full += last;
  constexpr size_t kLongestPath = 32767;  // of a "\\?\" path, its prefix included
  if (full.size() + (full.compare(0, 2, L"\\\\") == 0 ? 6 : 4) > kLongestPath) {
    reason += " (more than " + std::to_string(kLongestPath) + " characters)";
    return {};
  }
  if (full.compare(0, 4, L"\\\\?\\") == 0) return full;
  if (full.compare(0, 4, L"\\\\.\\") != 0 && full.compare(0, 2, L"\\\\") == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  if (IsDrivePath(full)) return L"\\\\?\\" + full;
  reason = "not a disk file";
  return {};
}

// The NT form of a "\\?\" path, which a rename by handle takes whole, so
// that no part of it is read as a device name.
std::string NtPath(const std::string& path) { return "\\??\\" + path.substr(4); }

// Renames the file behind `file`; `newPath` is an NT path.
bool RenameHeld(HANDLE file, const std::string& newPath) {
  const int wide = MultiByteToWideChar(CP_ACP, 0, newPath.data(), static_cast<int>(newPath.size()), nullptr, 0);
  if (wide <= 0) return false;
  std::string buffer(sizeof(FILE_RENAME_INFO) + static_cast<size_t>(wide) * sizeof(WCHAR), '\0');
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  info->ReplaceIfExists = FALSE;
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(wide * sizeof(WCHAR));
  MultiByteToWideChar(CP_ACP, 0, newPath.data(), static_cast<int>(newPath.size()), info->FileName, wide);
  return SetFileInformationByHandle(file, FileRenameInfo, info, static_cast<DWORD>(buffer.size())) != 0;
}

bool SameFile(HANDLE file, const std::string& path) {
  const tirvex::win32::UniqueHandle other(CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES,
                                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                                      nullptr, OPEN_EXISTING, 0, nullptr));
  BY_HANDLE_FILE_INFORMATION ours = {}, theirs = {};
  return other && GetFileInformationByHandle(file, &ours) && GetFileInformationByHandle(other.get(), &theirs) &&
         ours.dwVolumeSerialNumber == theirs.dwVolumeSerialNumber && ours.nFileIndexHigh == theirs.nFileIndexHigh &&
         ours.nFileIndexLow == theirs.nFileIndexLow;
}

}  // namespace

bool TargetFile::Open(const std::string& name, bool forCure, std::string& reason) {
  if (StartsWith(name, "\\\\.\\") || StartsWith(name, "//./")) {
    reason = "not a disk file";
    return false;
  }
  handle_.reset();
  holdFailure_.clear();
  realPath_.clear();
  realPathFailure_.clear();
  path_ = LiteralPath(name, reason);
  if (path_.empty()) return false;
  if (!OpenHandle(forCure, reason) || !TakeDiskFile(reason)) {
    handle_.reset();
    return false;
  }
  if (forCure) FindRealPath();
  return true;
}

bool TargetFile::OpenHandle(bool forCure, std::string& reason) {
  // A program that has the file open for writing only for a moment (an
  // indexer, a copy that is just ending) is waited for a little.
  for (int attempt = 0; forCure && attempt < kHoldAttempts; ++attempt) {
    if (attempt > 0) Sleep(kHoldRetryMs);
    handle_.reset(CreateFileW(path_.c_str(), GENERIC_READ | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (handle_ || GetLastError() != ERROR_SHARING_VIOLATION) break;
  }
  if (forCure && !handle_) {
    const DWORD code = GetLastError();
    holdFailure_ = (code == ERROR_SHARING_VIOLATION ? "another program has it open for writing ("
                                                    : "it may not be replaced (") +
                   DescribeError(code) + ")";
  }
  // A check lets other programs write: without FILE_SHARE_WRITE a file that a
  // program holds open for writing (a log, a database, a mail box) could not
  // be checked at all, and a check would make that program's own writes fail
  // while it lasts. A write during the check is caught by Unchanged() instead.
  if (!handle_)
    handle_.reset(CreateFileW(path_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (handle_) return true;
  reason = DescribeError(GetLastError());
  return false;
}

bool TargetFile::TakeDiskFile(std::string& reason) {
  if (GetFileType(handle_.get()) != FILE_TYPE_DISK) {
    reason = "not a disk file";
    return false;
  }
  if (!TakeStamp(handle_.get(), opened_)) {
    reason = "its size and times cannot be read (" + DescribeError(GetLastError()) + ")";
    return false;
  }
  if (opened_.attributes & FILE_ATTRIBUTE_DIRECTORY) {
    reason = "a folder";
    return false;
  }
  return true;
}

void TargetFile::FindRealPath() {
  std::string real(kNameBuffer, '\0');
  const DWORD length =
      GetFinalPathNameByHandleA(handle_.get(), real.data(), kNameBuffer, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  // Kept as a "\\?\" path, which Windows takes literally: the file may be named like a device.
  if (length > 0 && length < kNameBuffer) realPath_ = real.substr(0, length);
  else realPathFailure_ = "where it really is cannot be found (" + DescribeError(GetLastError()) + ")";
  // The cured copy goes to that name, so it must name this very file, and
  // not a neighbour (Wine gives "trail" for "trail.").
  if (realPathFailure_.empty() && !SameFile(handle_.get(), realPath_))
    realPathFailure_ = "the name the system gives it, " + realPath_ + ", names another file or none";
}

bool TargetFile::TakeStamp(HANDLE file, Stamp& stamp) {
  FILE_BASIC_INFO times = {};
  FILE_STANDARD_INFO standard = {};
  FILE_INTERNAL_INFORMATION number = {};
  IO_STATUS_BLOCK status = {};
  if (!GetFileInformationByHandleEx(file, FileBasicInfo, &times, sizeof times) ||
      !GetFileInformationByHandleEx(file, FileStandardInfo, &standard, sizeof standard))
    return false;
  if (!NT_SUCCESS(NtQueryInformationFile(file, &status, &number, sizeof number, FileInternalInformation))) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return false;
  }
  stamp.index = number.IndexNumber.QuadPart;
  stamp.size = static_cast<uint64_t>(standard.EndOfFile.QuadPart);
  stamp.lastWrite = times.LastWriteTime.QuadPart;
  stamp.change = times.ChangeTime.QuadPart;
  stamp.attributes = times.FileAttributes;
  return true;
}

bool TargetFile::SameVolume(HANDLE one, HANDLE other) {
  // The name of a handle is at most 32,767 characters.
  constexpr ULONG kNameInfo = sizeof(UNICODE_STRING) + 32768 * sizeof(WCHAR);
  const auto name = [](HANDLE file, std::vector<unsigned char>& buffer) -> std::wstring_view {
    buffer.resize(kNameInfo);
    ULONG length = 0;
    if (!NT_SUCCESS(NtQueryObject(file, ObjectNameInformation, buffer.data(), kNameInfo, &length))) return {};
    const auto* text = reinterpret_cast<const UNICODE_STRING*>(buffer.data());
    return {text->Buffer, text->Length / sizeof(WCHAR)};
  };
  std::vector<unsigned char> oneBuffer, otherBuffer;
  const std::wstring_view oneName = name(one, oneBuffer), otherName = name(other, otherBuffer);
  if (!oneName.empty() && !otherName.empty()) return oneName == otherName;
  // A file system that gives no name: its volume's serial number, the slow way.
  BY_HANDLE_FILE_INFORMATION oneInfo = {}, otherInfo = {};
  return GetFileInformationByHandle(one, &oneInfo) && GetFileInformationByHandle(other, &otherInfo) &&
         oneInfo.dwVolumeSerialNumber == otherInfo.dwVolumeSerialNumber;
}

bool TargetFile::Unchanged() const {
  // The handle first: a file open by handle cannot become another file.
  Stamp now;
  if (!TakeStamp(handle_.get(), now) || !(now == opened_)) return false;
  // Its name may meanwhile name another file (one moved into its place, or
  // a folder on the way that now leads elsewhere, also to another volume).
  const tirvex::win32::UniqueHandle byName(CreateFileW(path_.c_str(), FILE_READ_ATTRIBUTES,
                                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                                       nullptr, OPEN_EXISTING, 0, nullptr));
  return byName && TakeStamp(byName.get(), now) && now == opened_ && SameVolume(handle_.get(), byName.get());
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
  DWORD read = 0;
  if (!ReadFile(handle_.get(), buffer, static_cast<DWORD>(capacity), &read, nullptr)) {
    reason = "reading it failed (" + DescribeError(GetLastError()) + ")";
    return false;
  }
  got = read;
  return true;
}

std::string TargetFile::CureBlocked() const {
  if (opened_.attributes & FILE_ATTRIBUTE_READONLY) return "the file is read-only";
  if (!holdFailure_.empty()) return holdFailure_;
  return realPathFailure_;
}

std::string TargetFile::CureFolder() const { return realPath_.substr(0, realPath_.find_last_of('\\') + 1); }

bool TargetFile::Replace(TemporaryFile& cured, std::string& reason) {
  cured.Close();
  // Hidden, system and archive carry over to the cured file.
  SetFileAttributesA(cured.path().c_str(), opened_.attributes & ~(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY));
  const std::string aside = CureFolder() + "mdl32cli-" + std::to_string(GetCurrentProcessId()) + "-" +
                            std::to_string(GetTickCount()) + ".old";
  if (!RenameHeld(handle_.get(), NtPath(aside))) {
    reason = "the original cannot be renamed aside (" + DescribeError(GetLastError()) + ")";
    return false;
  }
  if (!MoveFileExA(cured.path().c_str(), realPath_.c_str(), MOVEFILE_WRITE_THROUGH)) {
    reason = "the cured copy cannot take its place (" + DescribeError(GetLastError()) + ")";
    if (!RenameHeld(handle_.get(), NtPath(realPath_))) reason += "; the original is left as " + aside;
    return false;
  }
  cured.Keep();
  FILE_DISPOSITION_INFO dispose = {TRUE};
  const bool disposed = SetFileInformationByHandle(handle_.get(), FileDispositionInfo, &dispose, sizeof dispose);
  handle_.reset();
  if (!disposed && !DeleteFileA(aside.c_str())) {
    reason = "the cured copy is in place, but the original is left as " + aside + " (" +
             DescribeError(GetLastError()) + ")";
    return false;
  }
  return true;
}

}  // namespace mdl32cli
