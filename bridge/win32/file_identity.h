// What a file or folder is, as seen without reading it: which object it is
// on which volume, and for a file its size and last write.
#pragma once

#include <windows.h>

#include <string_view>

#include "common/win32/unique_any.h"

namespace tirvex::win32 {

// The same object gives the same identity by every name that reaches it: a
// second drive letter, the 8.3 name, a link, another letter case. Built from
// the low 32 bits of the volume serial number and the 128-bit file ID where
// the system gives one (FILE_ID_INFO, Windows 8 and later), else the 64-bit
// file index widened, which is the same value on NTFS; so hosts that read it
// either way name one object alike. A volume whose file system gives no
// lasting index (some network file systems give 0 for everything) makes
// objects share an identity: that only ever joins, never splits.
struct FileIdentity {
  DWORD volume = 0;
  BYTE id[16] = {};
};
bool operator==(const FileIdentity& a, const FileIdentity& b);

struct FileState {
  FileIdentity identity;
  ULONGLONG size = 0;
  FILETIME lastWrite = {};
};
bool operator==(const FileState& a, const FileState& b);

// Opened for FILE_READ_ATTRIBUTES only and sharing everything: no share mode
// of another program refuses it, and nothing of the file's data is read, so
// neither the file nor its last-access time changes. Folders open too
// (FILE_FLAG_BACKUP_SEMANTICS). `path` is taken by the Win32 name rules.
UniqueHandle OpenForAttributes(const wchar_t* path);

// The same, for exactly the file that the full `path` names, as the scanner
// opens it: a last part that ends in a dot or a blank ("trail.") is kept, by
// the "\\?\" form, where the Win32 name rules would drop it and reach the
// neighbour ("trail"). Other paths go as they are.
UniqueHandle OpenNamedForAttributes(std::wstring_view path);

bool ReadIdentity(HANDLE object, FileIdentity& identity);
bool ReadState(HANDLE file, FileState& state);

}  // namespace tirvex::win32
