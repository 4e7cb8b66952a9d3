// A plug-in loaded the way a host loads it: LoadLibraryA, then every entry
// point looked up by name.
#pragma once

#include <windows.h>

#include <string>
#include <utility>

#include "include/tirvex95.h"

namespace hxphost {

struct PluginExports {
  HXP_RESULT(HXP_API* Initialize)(void);
  HXP_RESULT(HXP_API* Uninitialize)(void);
  int32_t(HXP_API* GetName)(char*, int32_t);
  int32_t(HXP_API* GetVersion)(char*, int32_t);
  HXP_RESULT(HXP_API* GetStatus)(void);
  HXP_RESULT(HXP_API* MemoryChecking)(void);
  HXP_RESULT(HXP_API* FileChecking)(void);
  HXP_RESULT(HXP_API* StreamChecking)(void);
  HXP_RESULT(HXP_API* CheckFile)(const char*, HXP_VALUE);
  HXP_RESULT(HXP_API* CureFile)(const char*, HXP_VALUE);
};

// A loaded module, freed with its owner.
class UniqueModule {
 public:
  UniqueModule() = default;
  explicit UniqueModule(HMODULE module) : module_(module) {}
  UniqueModule(const UniqueModule&) = delete;
  UniqueModule& operator=(const UniqueModule&) = delete;
  UniqueModule& operator=(UniqueModule&& other) noexcept {
    std::swap(module_, other.module_);
    return *this;
  }
  ~UniqueModule() {
    if (module_ != nullptr) FreeLibrary(module_);
  }
  HMODULE get() const { return module_; }

 private:
  HMODULE module_ = nullptr;
};

// Tirvex95.HXP beside hxphost.exe.
std::string DefaultPluginPath();

class PluginModule {
 public:
  // Loads the module and finds every export of the interface, also those
  // hxphost never calls, as a host would. Throws HostError naming the file,
  // or the first missing export. HXP_Initialize is called once loaded.
  explicit PluginModule(const std::string& path);
  ~PluginModule();
  PluginModule(const PluginModule&) = delete;
  PluginModule& operator=(const PluginModule&) = delete;

  const PluginExports& exports() const { return exports_; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  UniqueModule module_;
  PluginExports exports_ = {};
};

// HXP_GetName or HXP_GetVersion: the length first, then a bounded copy.
std::string ReadIdentityText(int32_t(HXP_API* get)(char*, int32_t));

}  // namespace hxphost
