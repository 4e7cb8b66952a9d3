// Reading the scanner's install folder from the registry.
#pragma once

#include <windows.h>

#include "text.h"

namespace tirvex::win32 {

inline constexpr char kInstallKeyPath[] = "SOFTWARE\\Tirvex\\Mirdel95";
inline constexpr char kInstallValueName[] = "Path";

struct RegistryText {
  enum class Status { kOk, kInvalidType, kReadFailed, kOutOfMemory };
  Status status = Status::kOk;
  Text text;  // with kOk: the value, possibly empty
};

// Reads a string value, exactly as stored up to its first NUL (nothing is
// expanded, trimmed or added). A missing key or value, or a value without
// data, is the empty text. A value that is not a string, or whose data can
// no longer be read, is an error.
RegistryText ReadRegistryString(HKEY root, const char* keyPath, const char* valueName);

// "Invalid data type for '<name>'" or "Failed to get data for '<name>'".
Text DescribeRegistryError(RegistryText::Status status, const char* valueName);

}  // namespace tirvex::win32
