// Whose the registry value Path is: this installation's (written, and removed
// at uninstall), no scanner's (replaced at install), or another scanner's
// (never touched). Our own value is recognised by the record the install
// keeps of it, so also when the install folder is gone.
#include "bridge/scanner_protocol.h"
#include "common/win32/unique_any.h"
#include "installer/custom_action/msi_session.h"

namespace tirvex::installer {
namespace {

// Where the install keeps the value it wrote, in the 32-bit view like Path.
constexpr wchar_t kRecordKey[] = L"SOFTWARE\\Tirvex\\Tirvex95";
constexpr wchar_t kRecordParentKey[] = L"SOFTWARE\\Tirvex";
constexpr wchar_t kRecordValue[] = L"ScannerPath";

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

std::wstring_view WithoutTrailingSeparators(std::wstring_view folder) {
  while (!folder.empty() && IsSeparator(folder.back())) folder.remove_suffix(1);
  return folder;
}

// The same folder as far as Windows' names go: letter case and trailing
// separators do not count.
bool SameFolder(std::wstring_view a, std::wstring_view b) {
  a = WithoutTrailingSeparators(a);
  b = WithoutTrailingSeparators(b);
  return !a.empty() && !b.empty() &&
         CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
             CSTR_EQUAL;
}

// A registry search of type raw gives a string as it is, "#" before one
// that starts with "#", "#%" before an expandable string, and "#" before a
// number or "#x" before bytes. A value that is no string names no folder:
// false.
bool FolderText(std::wstring_view raw, std::wstring_view& folder) {
  folder = raw;
  if (raw.empty() || raw[0] != L'#') return true;
  if (raw.size() >= 2 && (raw[1] == L'#' || raw[1] == L'%')) {
    folder = raw.substr(2 - (raw[1] == L'#' ? 1 : 0));
    return true;
  }
  return false;
}

bool IsAbsolute(std::wstring_view folder) {
  const bool drive = folder.size() >= 3 && ((folder[0] >= L'A' && folder[0] <= L'Z') ||
                                            (folder[0] >= L'a' && folder[0] <= L'z')) &&
                     folder[1] == L':' && IsSeparator(folder[2]);
  return drive || (folder.size() >= 3 && IsSeparator(folder[0]) && IsSeparator(folder[1]));
}

bool Missing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

// Why the folder holds no scanner, or null when it may hold one. A folder that
// cannot be looked at is taken to hold one: another scanner's value is never
// replaced on a guess.
const wchar_t* NoScannerIn(std::wstring_view folder) {
  folder = WithoutTrailingSeparators(folder);
  if (!IsAbsolute(folder)) return L"it is not an absolute folder";
  const WideText name(folder);
  WideText program(folder);
  program.Append(L"\\mdl32cli.exe");
  if (!name.ok() || !program.ok()) return nullptr;
  const DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return Missing(GetLastError()) ? L"the folder does not exist" : nullptr;
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return L"it names a file, not a folder";
  const DWORD scanner = GetFileAttributesW(program.c_str());
  if (scanner == INVALID_FILE_ATTRIBUTES)
    return Missing(GetLastError()) ? L"the folder holds no mdl32cli.exe" : nullptr;
  if (scanner & FILE_ATTRIBUTE_DIRECTORY) return L"its mdl32cli.exe is a folder, not a program";
  return nullptr;
}

bool Removing(MSIHANDLE install) { return MsiEvaluateConditionW(install, L"REMOVE~=\"ALL\"") == MSICONDITION_TRUE; }

// Whether this session writes the scanner's Path at all (not without the Scanner feature).
bool WritingPath(MSIHANDLE install) {
  return MsiEvaluateConditionW(install, L"$ScannerPath = 3") == MSICONDITION_TRUE;
}

void Quoted(WideText& line, std::wstring_view text) { line.Append(L"\"").Append(text).Append(L"\""); }

// Removes the key when nothing is left in it.
void RemoveKeyIfEmpty(const wchar_t* path) {
  win32::UniqueHkey key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_QUERY_VALUE | KEY_WOW64_32KEY, key.put()) != ERROR_SUCCESS)
    return;
  DWORD subkeys = 1, values = 1;
  if (RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr, nullptr,
                       nullptr, nullptr) != ERROR_SUCCESS)
    return;
  key.reset();
  if (subkeys == 0 && values == 0) RegDeleteKeyExW(HKEY_LOCAL_MACHINE, path, KEY_WOW64_32KEY, 0);
}

}  // namespace

// After the folder is known (THISSCANNERPATH): sets SCANNERPATHOURS when Path
// is ours to write and remove, and says in the log why or why not. It only
// ever adds to what the package's own condition decided.
UINT DecideScannerPath(MSIHANDLE install) {
  const MsiSession session(install);
  const WideText raw = session.Property(L"EXISTINGSCANNERPATH");
  const WideText thisFolder = session.Property(L"THISSCANNERPATH");
  const WideText previous = session.Property(L"PREVIOUSSCANNERPATH");
  const WideText recorded = session.Property(L"RECORDEDSCANNERPATH");
  if (!raw.ok() || !thisFolder.ok() || !previous.ok() || !recorded.ok()) return ERROR_INSTALL_FAILURE;

  WideText line(L"Tirvex95: ");
  const bool removing = Removing(install);
  // Only an install that writes its own Path replaces one that names no scanner.
  const bool replacing = !removing && WritingPath(install);
  bool ours = false;
  std::wstring_view existing;
  if (raw.empty()) {
    ours = true;
    line.Append(L"Path is not set");
  } else if (!FolderText(raw.view(), existing)) {
    line.Append(L"Path is no string (").Append(raw.view()).Append(L")");
    ours = replacing;
    line.Append(ours ? L", so it names no scanner: replaced" : L": left as it is");
  } else if (SameFolder(existing, recorded.view()) || SameFolder(existing, thisFolder.view()) ||
             SameFolder(existing, previous.view())) {
    ours = true;
    line.Append(L"Path ");
    Quoted(line, existing);
    line.Append(L" is this installation's (recorded as ");
    Quoted(line, recorded.view());
    line.Append(L")");
  } else if (!replacing) {
    line.Append(L"Path ");
    Quoted(line, existing);
    line.Append(L" is not this installation's, which writes no Path now: left as it is");
  } else if (const wchar_t* why = NoScannerIn(existing)) {
    ours = true;
    line.Append(L"Path ");
    Quoted(line, existing);
    line.Append(L" names no scanner (").Append(why).Append(L"): replaced with ");
    Quoted(line, thisFolder.view());
  } else {
    line.Append(L"Path ");
    Quoted(line, existing);
    line.Append(L" names another scanner (its mdl32cli.exe is there): left as it is");
  }
  if (ours && !session.SetProperty(L"SCANNERPATHOURS", L"1")) return ERROR_INSTALL_FAILURE;
  session.Log(line.view());
  return ERROR_SUCCESS;
}

// Deferred, at an uninstall that leaves Path alone: the record goes, and with
// it the keys it leaves empty.
UINT ForgetScannerPath(MSIHANDLE install) {
  const MsiSession session(install);
  win32::UniqueHkey key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRecordKey, 0, KEY_SET_VALUE | KEY_WOW64_32KEY, key.put()) == ERROR_SUCCESS)
    RegDeleteValueW(key.get(), kRecordValue);
  key.reset();
  RemoveKeyIfEmpty(kRecordKey);
  RemoveKeyIfEmpty(kRecordParentKey);
  session.Log(L"Tirvex95: the record of Path is removed; Path itself is another scanner's and stays");
  return ERROR_SUCCESS;
}

}  // namespace tirvex::installer
