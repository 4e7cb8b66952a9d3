// Reading the scanner's install folder from the registry.
#pragma once

#include <windows.h>

#include <string>

namespace tirvex::win32 {

inline constexpr char kInstallKeyPath[] = "SOFTWARE\\Tirvex\\Mirdel95";
inline constexpr char kInstallValueName[] = "Path";

// Reads a string value, exactly as stored up to its first NUL (nothing is
// expanded, trimmed or added). A missing key or value, or a value without
// data, gives the empty text. Throws ScannerError when the value is not a
// string ("Invalid data type for '<name>'") or cannot be read
// ("Failed to get data for '<name>'").
std::string ReadRegistryString(HKEY root, const char* keyPath, const char* valueName);

}  // namespace tirvex::win32
