// A DLL of the system folder that the scanner loads only once it needs it,
// and the table of functions it binds from it by name. Each table is loaded
// once and kept, with its DLLs, until the process ends.
#pragma once

#include <windows.h>

#include <string>

#include "common/win32/unique_any.h"

namespace mdl32cli {

// NAME ("ws2_32.dll") from the system folder only, never from beside the
// program or the current folder; empty, GetLastError() saying why, when it
// cannot be loaded.
tirvex::win32::UniqueModule LoadSystemLibrary(const wchar_t* name);

// As above, into `module`; false with "SHOWN cannot be loaded (why)" in `error`.
bool LoadSystemLibrary(const wchar_t* name, const char* shown, tirvex::win32::UniqueModule& module,
                       std::string& error);

// `function`, MODULE's export of NAME; false when it has none.
template <class Function>
bool Bind(HMODULE module, const char* name, Function& function) {
  function = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  return function != nullptr;
}

// A table of API as its loader left it: the DLLs it came from, kept loaded,
// and, when it is not complete, why not.
template <class Api, int kModules = 1>
struct LoadedTable {
  tirvex::win32::UniqueModule modules[kModules];
  Api api = {};
  bool complete = false;
  std::string error;

  // After the binding: `all`, whether every function was found in SHOWN.
  void Bound(bool all, const char* shown) {
    complete = all;
    if (!complete) error = std::string(shown) + " lacks a function the scanner needs";
  }
  // The table, or nullptr with why not in `why` (when asked).
  const Api* Get(std::string* why) const {
    if (!complete && why != nullptr) *why = error;
    return complete ? &api : nullptr;
  }
};

// The table LOAD returns, loaded on the first call (also when threads ask at
// the same time) and kept.
template <auto Load>
auto LoadOnce(std::string* why) {
  static const auto loaded = Load();
  return loaded.Get(why);
}

}  // namespace mdl32cli
