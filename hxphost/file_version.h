// The version resource of a program, as Explorer and Windows Installer read it.
#pragma once

#include <string>

namespace hxphost {

// "file version 0.1.0.0", "no version resource" or why the file cannot be read.
std::string DescribeFileVersion(const std::wstring& path);

// This program's own file.
std::wstring ThisProgramPath();

// <Path>\mdl32cli.exe as the plug-in would start it, or empty when the
// registry value names no folder a scanner could be started from.
std::wstring FoundScannerPath();

}  // namespace hxphost
