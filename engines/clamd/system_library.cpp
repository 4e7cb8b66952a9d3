/*
 * Loads a DLL by name from the Windows system folder alone; the second form wraps the first and
 * words a failed load from GetLastError(), so nothing may come between them.
 */
#include "engines/clamd/system_library.h"

#include "common/win32/system_message.h"

namespace mdl32cli {

tirvex::win32::UniqueModule LoadSystemLibrary(const wchar_t* name) {
  return tirvex::win32::UniqueModule(LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
}

bool LoadSystemLibrary(const wchar_t* name, const char* shown, tirvex::win32::UniqueModule& module,
                       std::string& error) {
  module = LoadSystemLibrary(name);
  if (!module) error = std::string(shown) + " cannot be loaded (" + tirvex::tools::DescribeError(GetLastError()) + ")";
  return static_cast<bool>(module);
}

}  // namespace mdl32cli
