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

bool Read(HANDLE object, FileIdentity& identity, BY_HANDLE_FILE_INFORMATION& info) {
  if (!GetFileInformationByHandle(object, &info)) return false;
  identity = FileIdentity{};
  FileIdInfo wide = {};
  if (GetFileInformationByHandleEx(object, kFileIdInfo, &wide, sizeof wide)) {
    identity.volume = static_cast<DWORD>(wide.volumeSerialNumber);
    for (size_t i = 0; i < sizeof wide.fileId; ++i) identity.id[i] = wide.fileId[i];
    return true;
  }
  identity.volume = info.dwVolumeSerialNumber;
  const ULONGLONG index = (ULONGLONG{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  for (size_t i = 0; i < 8; ++i) identity.id[i] = static_cast<BYTE>(index >> (8 * i));  // little-endian, as FILE_ID_128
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

bool ReadIdentity(HANDLE object, FileIdentity& identity) {
  BY_HANDLE_FILE_INFORMATION info;
  return Read(object, identity, info);
}

bool ReadState(HANDLE file, FileState& state) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!Read(file, state.identity, info)) return false;
  state.size = (ULONGLONG{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  state.lastWrite = info.ftLastWriteTime;
  return true;
}

}  // namespace tirvex::win32
