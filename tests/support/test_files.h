// Files, folders and the install-folder registry value, for the Windows tests.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "tests/support/install_value.h"
#include "tests/support/scanner_program.h"
#include "tests/support/work_folder.h"

namespace tirvex::test_support {

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);
std::vector<std::string> FolderEntries(const std::string& folder);  // sorted, without . and ..

// Raw registry data for the install-folder value (a test fails if it cannot be set).
void SetInstallValue(DWORD type, const std::string& data);
void SetInstallFolder(const std::string& folder);  // REG_SZ with its NUL
void DeleteInstallValue();
void DeleteInstallKey();

}  // namespace tirvex::test_support
