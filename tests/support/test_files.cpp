#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "scanner/win32/unique_any.h"

namespace tirvex::test_support {
namespace {

constexpr char kKeyPath[] = "SOFTWARE\\Tirvex\\Mirdel95";

}  // namespace

std::string ExeFolder() {
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  const std::string exe(path, length);
  return exe.substr(0, exe.find_last_of('\\'));
}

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
  HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::string name = found.cFileName;
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  std::sort(names.begin(), names.end());
  return names;
}

std::string MakeWorkFolder(const std::string& prefix) {
  char temp[MAX_PATH + 1];
  GetTempPathA(sizeof temp, temp);
  static int serial = 0;
  const std::string folder = std::string(temp) + prefix + std::to_string(GetCurrentProcessId()) + "-" +
                             std::to_string(++serial);
  EXPECT_TRUE(CreateDirectoryA(folder.c_str(), nullptr)) << folder;
  return folder;
}

void RemoveTree(const std::string& folder) {
  for (const std::string& name : FolderEntries(folder)) {
    const std::string path = folder + "\\" + name;
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_DIRECTORY) RemoveTree(path);
    else DeleteFileA(path.c_str());
  }
  RemoveDirectoryA(folder.c_str());
}

void SetInstallValue(DWORD type, const std::string& data) {
  win32::UniqueHkey key;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kKeyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.put(),
                            nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(key.get(), "Path", 0, type, reinterpret_cast<const BYTE*>(data.data()),
                           static_cast<DWORD>(data.size())),
            ERROR_SUCCESS);
}

void SetInstallFolder(const std::string& folder) { SetInstallValue(REG_SZ, folder + '\0'); }

void DeleteInstallValue() {
  win32::UniqueHkey key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKeyPath, 0, KEY_ALL_ACCESS, key.put()) == ERROR_SUCCESS)
    RegDeleteValueA(key.get(), "Path");
}

void DeleteInstallKey() { RegDeleteKeyA(HKEY_LOCAL_MACHINE, kKeyPath); }

}  // namespace tirvex::test_support
