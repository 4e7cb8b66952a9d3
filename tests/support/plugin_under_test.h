// The built Tirvex95.HXP, loaded from the program's folder as a host loads
// it, with its file entry points looked up once through the header's
// pointer types.
#pragma once

#include <windows.h>

#include "include/tirvex95.h"
#include "common/win32/unique_any.h"

namespace tirvex::test_support {

class PluginUnderTest {
 public:
  PluginUnderTest();

  // Loaded, and both file entry points found.
  bool loaded() const { return check != nullptr && cure != nullptr; }
  DWORD loadError() const { return loadError_; }  // of LoadLibraryA, when it failed
  HMODULE module() const { return module_.get(); }

  // An export by name, or by ordinal with MAKEINTRESOURCEA.
  FARPROC Find(const char* name) const { return GetProcAddress(module_.get(), name); }
  // The same, as the header's pointer type for it (HXP_GetName_Fn, ...).
  template <class Fn>
  Fn Get(const char* name) const {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(Find(name)));
  }

  HXP_CheckFile_Fn check = nullptr;
  HXP_CureFile_Fn cure = nullptr;

 private:
  win32::UniqueModule module_;
  DWORD loadError_ = ERROR_SUCCESS;
};

}  // namespace tirvex::test_support
