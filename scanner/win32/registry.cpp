#include "registry.h"

#include "scanner_error.h"
#include "unique_handle.h"

namespace tirvex::win32 {

std::string ReadRegistryString(HKEY root, const char* keyPath, const char* valueName) {
  UniqueHkey key;
  // Query rights only: a user who may read the key but not change it must
  // still find the scanner.
  if (RegOpenKeyExA(root, keyPath, 0, KEY_QUERY_VALUE, key.put()) != ERROR_SUCCESS) return {};

  DWORD size = 0;
  if (RegQueryValueExA(key.get(), valueName, nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS)
    return {};
  if (size == 0) return {};  // no data counts as no value, whatever its type

  std::string data(size, '\0');
  DWORD type = REG_NONE;
  if (RegQueryValueExA(key.get(), valueName, nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                       &size) != ERROR_SUCCESS)
    throw ScannerError(std::string("Failed to get data for '") + valueName + "'");
  if (type != REG_SZ && type != REG_EXPAND_SZ)
    throw ScannerError(std::string("Invalid data type for '") + valueName + "'");

  if (size < data.size()) data.resize(size);
  if (const size_t nul = data.find('\0'); nul != std::string::npos) data.resize(nul);
  return data;
}

}  // namespace tirvex::win32
