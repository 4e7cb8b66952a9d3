// A plug-in loaded the way a host loads it: LoadLibrary, then every entry
// point looked up by name.
#pragma once

#include <windows.h>

#include <string>

#include "include/tirvex95.h"
#include "common/win32/unique_any.h"

namespace hxphost {

struct PluginExports {
  HXP_Initialize_Fn Initialize;
  HXP_Uninitialize_Fn Uninitialize;
  HXP_GetName_Fn GetName;
  HXP_GetVersion_Fn GetVersion;
  HXP_GetStatus_Fn GetStatus;
  HXP_MemoryChecking_Fn MemoryChecking;
  HXP_FileChecking_Fn FileChecking;
  HXP_StreamChecking_Fn StreamChecking;
  HXP_CheckFile_Fn CheckFile;
  HXP_CureFile_Fn CureFile;
};

// Tirvex95.HXP beside hxphost.exe.
std::wstring DefaultPluginPath();

class PluginModule {
 public:
  // Loads the module and finds every export of the interface, also those
  // hxphost never calls, as a host would. Throws HostError naming the file,
  // or the first missing export. HXP_Initialize is called once loaded.
  explicit PluginModule(const std::wstring& path);
  ~PluginModule();
  PluginModule(const PluginModule&) = delete;
  PluginModule& operator=(const PluginModule&) = delete;

  const PluginExports& exports() const { return exports_; }
  const std::string& path() const { return path_; }  // full path, for messages
  const std::wstring& fullPath() const { return fullPath_; }

 private:
  std::wstring fullPath_;
  std::string path_;
  tirvex::win32::UniqueModule module_;
  PluginExports exports_ = {};
};

// HXP_GetName or HXP_GetVersion: the length first, then a bounded copy.
std::string ReadIdentityText(HXP_GetName_Fn get);

}  // namespace hxphost
