/*
 * Reads one registry string with two queries, the first for its size, the second for its type and
 * data. Failures travel in the status, which DescribeRegistryError turns into a message.
 */
#include "registry.h"

#include "unique_handle.h"

namespace tirvex::win32 {

RegistryText ReadRegistryString(HKEY root, const char* keyPath, const char* valueName) {
  using Status = RegistryText::Status;
  RegistryText result;
  UniqueHkey key;
  // Query rights only: a user who may read the key but not change it must
  // still find the scanner.
  if (RegOpenKeyExA(root, keyPath, 0, KEY_QUERY_VALUE, key.put()) != ERROR_SUCCESS) return result;

  DWORD size = 0;
  // Any failure here still returns kOk with empty text, so callers must test for empty text too.
  if (RegQueryValueExA(key.get(), valueName, nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS)
    return result;
  if (size == 0) return result;  // no data counts as no value, whatever its type

  Text data;
  if (!data.Resize(size).ok()) {
    result.status = Status::kOutOfMemory;
    return result;
  }
  DWORD type = REG_NONE;
  // A value that grew since the size was asked no longer fits and ends as kReadFailed.
  if (RegQueryValueExA(key.get(), valueName, nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                       &size) != ERROR_SUCCESS) {
    result.status = Status::kReadFailed;
    return result;
  }
  if (type != REG_SZ && type != REG_EXPAND_SZ) {
    result.status = Status::kInvalidType;
    return result;
  }
  // The second query set size to the bytes it really delivered. Stored strings need not end in
  // NUL: the five bytes of "C:\A" plus NUL give four characters, without a NUL all the bytes
  // count.
  std::string_view text = data.view().substr(0, size);
  if (const size_t nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);
  result.text = Text(text);
  if (!result.text.ok()) result.status = Status::kOutOfMemory;
  return result;
}

Text DescribeRegistryError(RegistryText::Status status, const char* valueName) {
  using Status = RegistryText::Status;
  const char* format = status == Status::kInvalidType ? "Invalid data type for '"
                       : status == Status::kReadFailed ? "Failed to get data for '"
                                                       : nullptr;
  if (format == nullptr) return Text(status == Status::kOk ? "" : "Out of memory");
  Text message(format);
  message.Append(valueName).Append("'");
  return message;
}

}  // namespace tirvex::win32
