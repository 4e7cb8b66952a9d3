// Files, folders and the install-folder registry value, for the Windows tests.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace tirvex::test_support {

std::string ExeFolder();  // the folder of the running test program: bin/

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);
std::vector<std::string> FolderEntries(const std::string& folder);  // sorted, without . and ..

// A new, empty folder in the temporary folder, and its removal with all it holds.
std::string MakeWorkFolder(const std::string& prefix);
void RemoveTree(const std::string& folder);

// Raw registry data for HKLM\SOFTWARE\Tirvex\Mirdel95 "Path".
void SetInstallValue(DWORD type, const std::string& data);
void SetInstallFolder(const std::string& folder);  // REG_SZ with its NUL
void DeleteInstallValue();
void DeleteInstallKey();

}  // namespace tirvex::test_support
