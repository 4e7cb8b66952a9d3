// Reading the scanner's install folder from the registry.
#pragma once

#include <windows.h>

#include "common/text.h"

namespace tirvex::win32 {

struct RegistryText {
  enum class Status {
    kOk,            // `text` holds the value, possibly empty
    kNoKey,         // the key does not exist: the empty text
    kNoValue,       // the key holds no such value: the empty text
    kAccessDenied,  // the system refused to let us read the key or value: the empty text
    kFailed,        // opening the key or reading the value failed otherwise (`error`): the empty text
    kInvalidType,   // the value is not a string
    kReadFailed,    // the value changed or went away between its two reads
    kNotAnsi,       // the text holds characters the ANSI code page cannot hold exactly
    kOutOfMemory,
  };
  Status status = Status::kOk;
  Text text;
  // For people who look into why: the system's error with kAccessDenied,
  // kFailed and kReadFailed, the value's type once it was read, and with
  // kNotAnsi the text as stored.
  LONG error = ERROR_SUCCESS;
  DWORD type = REG_NONE;
  WideText stored;

  // The lookup ended in an error: a value is there, but gives no folder's
  // text. Every other status gives the empty text: the value cannot be
  // reached, so for the plug-in nothing is configured.
  bool lookupFailed() const {
    return status == Status::kInvalidType || status == Status::kReadFailed || status == Status::kNotAnsi ||
           status == Status::kOutOfMemory;
  }
};

// Reads a string value, exactly as stored up to its first NUL (nothing is
// expanded, trimmed or added), as ANSI text. A value without data is the
// empty text. A value that is not a string, whose data can no longer be read,
// or whose text the ANSI code page would only approximate, is an error.
RegistryText ReadRegistryString(HKEY root, const char* keyPath, const char* valueName);

// "Invalid data type for '<name>'", "Failed to get data for '<name>'", ...
Text DescribeRegistryError(RegistryText::Status status, const char* valueName);

}  // namespace tirvex::win32
