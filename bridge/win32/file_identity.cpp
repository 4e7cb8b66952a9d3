#include "bridge/win32/file_identity.h"

#include "common/text.h"

namespace tirvex::win32 {
namespace {

// FileIdInfo and its record, spelled here: the headers give them only to
// builds for Windows 8 and later, and the plug-in also runs on Windows 7,
// where the call fails with ERROR_INVALID_PARAMETER and the index is used.
constexpr auto kFileIdInfo = static_cast<FILE_INFO_BY_HANDLE_CLASS>(18);
struct FileIdInfo {
  ULONGLONG volumeSerialNumber;
  BYTE fileId[16];
};

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// "C:\dir\" as "\\?\C:\dir\", "\\server\share\" as "\\?\UNC\server\share\";
// false for anything else, such as a device path.
bool LiteralFolder(std::wstring_view folder, WideText& literal) {
  const WideText given(folder);
  WideText full;
  const DWORD need = given.ok() ? GetFullPathNameW(given.c_str(), 0, nullptr, nullptr) : 0;
  full.Resize(need);
  const DWORD got = need != 0 && full.ok() ? GetFullPathNameW(given.c_str(), need, full.data(), nullptr) : 0;
  if (got == 0 || got >= need) return false;
  full.Resize(got);
  const std::wstring_view path = full.view();
  const bool drive = path.size() >= 3 && path[1] == L':' && IsSeparator(path[2]);
  const bool unc = path.size() >= 3 && IsSeparator(path[0]) && IsSeparator(path[1]) && path[2] != L'?' &&
                   path[2] != L'.';
  if (drive) literal.Append(L"\\\\?\\").Append(path);
  else if (unc) literal.Append(L"\\\\?\\UNC\\").Append(std::wstring_view(path.data() + 2, path.size() - 2));
  else return false;
  if (!IsSeparator(path.back())) literal.Append(L"\\");
  return literal.ok();
}

bool Same(const BYTE* a, const BYTE* b, size_t size) {
  for (size_t i = 0; i < size; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

}  // namespace

bool operator==(const FileIdentity& a, const FileIdentity& b) {
  return a.volume == b.volume && Same(a.id, b.id, sizeof a.id);
}

bool operator==(const FileState& a, const FileState& b) {
  return a.identity == b.identity && a.size == b.size &&
         a.lastWrite.dwLowDateTime == b.lastWrite.dwLowDateTime &&
         a.lastWrite.dwHighDateTime == b.lastWrite.dwHighDateTime;
}

UniqueHandle OpenForAttributes(const wchar_t* path) {
  return UniqueHandle(CreateFileW(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

UniqueHandle OpenNamedForAttributes(std::wstring_view path) {
  size_t last = path.size();
  while (last > 0 && !IsSeparator(path[last - 1])) --last;
  // No substr: its range check would link the C++ runtime's exceptions in.
  const std::wstring_view name(path.data() + last, path.size() - last);
  const bool literal = path.size() >= 4 && std::wstring_view(path.data(), 4) == L"\\\\?\\";
  const bool keep = !name.empty() && (name.back() == L'.' || name.back() == L' ') && name != L"." && name != L".." &&
                    !literal;
  WideText exact;
  if (keep && !LiteralFolder(std::wstring_view(path.data(), last), exact)) return UniqueHandle();
  exact.Append(keep ? name : path);
  return exact.ok() ? OpenForAttributes(exact.c_str()) : UniqueHandle();
}

// The 128-bit ID first: where the system has it, it is all that is asked.
// Under Wine each of these two queries costs about 0.1 ms (it looks up the
// volume), so only one is made.
bool ReadIdentity(HANDLE object, FileIdentity& identity) {
  identity = FileIdentity{};
  FileIdInfo wide = {};
  if (GetFileInformationByHandleEx(object, kFileIdInfo, &wide, sizeof wide)) {
    identity.volume = static_cast<DWORD>(wide.volumeSerialNumber);
    for (size_t i = 0; i < sizeof wide.fileId; ++i) identity.id[i] = wide.fileId[i];
    return true;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(object, &info)) return false;
  identity.volume = info.dwVolumeSerialNumber;
  const ULONGLONG index = (ULONGLONG{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  for (size_t i = 0; i < 8; ++i) identity.id[i] = static_cast<BYTE>(index >> (8 * i));  // little-endian, as FILE_ID_128
  return true;
}

bool ReadState(HANDLE file, FileState& state) {
  FILE_BASIC_INFO basic;
  FILE_STANDARD_INFO standard;
  if (!ReadIdentity(file, state.identity) ||
      !GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic) ||
      !GetFileInformationByHandleEx(file, FileStandardInfo, &standard, sizeof standard))
    return false;
  state.size = static_cast<ULONGLONG>(standard.EndOfFile.QuadPart);
  state.lastWrite = {basic.LastWriteTime.LowPart, static_cast<DWORD>(basic.LastWriteTime.HighPart)};
  return true;
}

}  // namespace tirvex::win32
