#include "bridge/win32/file_identity.h"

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
