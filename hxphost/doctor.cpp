#include <memory>

#include "hxphost/commands.h"
#include "hxphost/doctor_checks.h"
#include "hxphost/doctor_engine.h"
#include "hxphost/host_error.h"

namespace hxphost {
namespace {

// The plug-in stays loaded for the trial check, which goes through it.
std::unique_ptr<PluginModule> LoadPlugin(const std::wstring& pluginPath, Findings& findings) {
  try {
    auto plugin = std::make_unique<PluginModule>(pluginPath);
    findings.Ok("the plug-in " + plugin->path() + " loads: " + ReadIdentityText(plugin->exports().GetName) + " " +
                ReadIdentityText(plugin->exports().GetVersion));
    return plugin;
  } catch (const HostError& e) {
    findings.Problem(e.what(), "put Tirvex95.HXP beside hxphost.exe or name it with --plugin");
  }
  return nullptr;
}

}  // namespace

int Doctor(const std::wstring& pluginPath) {
  Findings findings;
  const std::unique_ptr<PluginModule> plugin = LoadPlugin(pluginPath, findings);
  const std::string folder = CheckRegistry(findings);
  if (!folder.empty()) CheckScannerFolder(folder, findings);
  for (const EngineFinding& f : ScannerEngineFindings(folder))
    f.note ? findings.Note(f.text) : f.ok ? findings.Ok(f.text) : findings.Problem(f.text, f.remedy);
  CheckTemporaryFolder(findings);
  CheckWorkingFolder(findings);
  CheckOldReport(findings);
  if (plugin && !findings.problems()) TrialCheck(*plugin, findings);
  return findings.problems() ? 1 : 0;
}

}  // namespace hxphost
