#include "hxphost/plugin_module.h"

#include <vector>

#include "include/tirvex95_exports.h"
#include "common/win32/system_message.h"
#include "hxphost/ansi_text.h"
#include "hxphost/host_error.h"

namespace hxphost {
namespace {

std::wstring FullPath(const std::wstring& path) {
  const DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (size == 0) return path;
  std::wstring full(size, L'\0');
  const DWORD length = GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
  if (length == 0 || length >= size) return path;
  full.resize(length);
  return full;
}

template <class Fn>
void Bind(Fn& function, FARPROC address) {
  function = reinterpret_cast<Fn>(reinterpret_cast<void*>(address));
}

}  // namespace

std::wstring DefaultPluginPath() {
  std::wstring exe(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, exe.data(), static_cast<DWORD>(exe.size()));
    if (length < exe.size()) {
      exe.resize(length);
      break;
    }
    exe.resize(exe.size() * 2);
  }
  return exe.substr(0, exe.find_last_of(L'\\') + 1) + L"Tirvex95.HXP";
}

// The wide name throughout, so a plug-in in a folder the ANSI code page lacks
// characters for is still the one loaded.
PluginModule::PluginModule(const std::wstring& path) : fullPath_(FullPath(path)), path_(Printable(fullPath_)) {
  const DWORD attributes = GetFileAttributesW(fullPath_.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
    throw HostError("plug-in not found: " + path_);
  // A full path, so that no other module of that name is picked up instead.
  module_.reset(LoadLibraryExW(fullPath_.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
  if (module_.get() == nullptr)
    throw HostError("cannot load " + path_ + " as a plug-in (" + tirvex::tools::DescribeError(GetLastError()) + ")");

  // Every entry point, looked up once, by the interface's one table.
  FARPROC found[tirvex::kHxpExportCount];
  std::vector<const char*> missing;
  for (size_t i = 0; i < tirvex::kHxpExportCount; ++i) {
    found[i] = GetProcAddress(module_.get(), tirvex::kHxpExports[i].name);
    if (found[i] == nullptr) missing.push_back(tirvex::kHxpExports[i].name);
  }
  if (!missing.empty()) {
    std::string message = path_ + " is not a Tirvex plug-in: it lacks the export " + missing.front();
    if (missing.size() > 1) message += " (and " + std::to_string(missing.size() - 1) + " more)";
    throw HostError(message);
  }
  Bind(exports_.Initialize, found[tirvex::kHxpInitialize]);
  Bind(exports_.Uninitialize, found[tirvex::kHxpUninitialize]);
  Bind(exports_.GetName, found[tirvex::kHxpGetName]);
  Bind(exports_.GetVersion, found[tirvex::kHxpGetVersion]);
  Bind(exports_.GetStatus, found[tirvex::kHxpGetStatus]);
  Bind(exports_.MemoryChecking, found[tirvex::kHxpMemoryChecking]);
  Bind(exports_.FileChecking, found[tirvex::kHxpFileChecking]);
  Bind(exports_.StreamChecking, found[tirvex::kHxpStreamChecking]);
  Bind(exports_.CheckFile, found[tirvex::kHxpCheckFile]);
  Bind(exports_.CureFile, found[tirvex::kHxpCureFile]);

  const HXP_RESULT initialized = exports_.Initialize();
  if (initialized != RESULT_OK)
    throw HostError(path_ + ": HXP_Initialize returned " + std::to_string(initialized));
}

// Only reached once the constructor succeeded, so HXP_Initialize was called.
PluginModule::~PluginModule() { exports_.Uninitialize(); }

std::string ReadIdentityText(HXP_GetName_Fn get) {
  const int32_t length = get(nullptr, 0);
  if (length <= 0) return {};
  // Room for the text and the NUL the plug-in adds.
  std::vector<char> buffer(static_cast<size_t>(length) + 1, '\0');
  const int32_t copied = get(buffer.data(), length);
  if (copied < 0) return {};
  return std::string(buffer.data(), static_cast<size_t>(std::min(copied, length)));
}

}  // namespace hxphost
