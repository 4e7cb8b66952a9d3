#include <windows.h>

#include <memory>

#include "hxphost/ansi_text.h"
#include "hxphost/commands.h"
#include "hxphost/doctor_checks.h"
#include "hxphost/doctor_engine.h"
#include "hxphost/file_version.h"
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

// Which builds are at work, for whoever looks into a problem.
void ShowVersions(Findings& findings) {
  const std::wstring host = ThisProgramPath();
  std::string text = "hxphost " + Printable(host) + ": " + DescribeFileVersion(host);
  const std::wstring scanner = FoundScannerPath();
  if (!scanner.empty() && GetFileAttributesW(scanner.c_str()) != INVALID_FILE_ATTRIBUTES)
    text += "; the scanner " + Printable(scanner) + ": " + DescribeFileVersion(scanner);
  findings.Ok(text);
}

}  // namespace

int Doctor(const std::wstring& pluginPath) {
  Findings findings;
  const std::unique_ptr<PluginModule> plugin = LoadPlugin(pluginPath, findings);
  const std::string folder = CheckRegistry(findings);
  if (!folder.empty()) CheckScannerFolder(folder, findings);
  ShowVersions(findings);
  for (const EngineFinding& f : ScannerEngineFindings(folder)) {
    if (f.note) findings.Note(f.text);
    else if (f.ok) findings.Ok(f.text);
    else if (f.checksStillRun) findings.Unprotected(f.text, f.remedy);
    else findings.Problem(f.text, f.remedy);
  }
  CheckTemporaryFolder(findings);
  CheckWorkingFolder(findings);
  CheckOldReport(findings);
  if (plugin && !findings.checksFail()) TrialCheck(*plugin, findings);
  findings.Verdict();
  return findings.problems() ? 1 : 0;
}

}  // namespace hxphost
