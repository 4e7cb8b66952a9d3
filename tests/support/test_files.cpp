/*
 * Gives tests short calls for files and for the install value in the registry. The file helpers
 * report no errors, while SetInstallValue fails the running test.
 */
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "bridge/scanner_protocol.h"
#include "common/win32/unique_any.h"

namespace tirvex::test_support {

// A missing file reads as an empty string, just like an empty one.
std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

bool FileExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA found;
  const win32::UniqueFindHandle search(FindFirstFileA((folder + "\\*").c_str(), &found));
  if (!search) return names;
  do {
    const std::string name = found.cFileName;
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileA(search.get(), &found));
  // The search promises no order; sorting lets tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

void SetInstallValue(DWORD type, const std::string& data) {
  // A failed ASSERT leaves only this function; the calling test runs on.
  ASSERT_TRUE(WriteInstallValue(type, data)) << "error " << GetLastError();
}

// REG_SZ data includes its closing NUL, and WriteInstallValue writes exactly size() bytes, hence
// the added '\0'.
void SetInstallFolder(const std::string& folder) { SetInstallValue(REG_SZ, folder + '\0'); }

void DeleteInstallValue() {
  win32::UniqueHkey key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kInstallKeyPath, 0, KEY_ALL_ACCESS, key.put()) == ERROR_SUCCESS)
    RegDeleteValueA(key.get(), kInstallValueName);
}

void DeleteInstallKey() { RegDeleteKeyA(HKEY_LOCAL_MACHINE, kInstallKeyPath); }

}  // namespace tirvex::test_support
