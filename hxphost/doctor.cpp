#include <windows.h>

#include <memory>
#include <vector>

#include "common/win32/ansi_text.h"
#include "common/win32/system_message.h"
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
    // The failure becomes a finding and the caller gets null, so the remaining checks still run
    // without a plug-in.
    findings.Problem(e.what(), "put Tirvex95.HXP beside hxphost.exe or name it with --plugin");
  }
  return nullptr;
}

// Which builds are at work, for whoever looks into a problem.
void ShowVersions(Findings& findings) {
  const std::wstring host = ThisProgramPath();
  std::string text = "hxphost " + Printable(host) + ": " + DescribeFileVersion(host);
  const std::wstring scanner = FoundScannerPath();
  // A scanner that is not there is just left out of this line, which is reported as Ok either way.
  if (!scanner.empty() && GetFileAttributesW(scanner.c_str()) != INVALID_FILE_ATTRIBUTES)
    text += "; the scanner " + Printable(scanner) + ": " + DescribeFileVersion(scanner);
  findings.Ok(text);
}

// --config-file and --servers as the scanner takes them: a file by its full
// name (a relative one is the current folder's), both in the ANSI code page
// exactly, since that is how the scanner reads its command line. False after
// a problem line.
bool TakeGivenSettings(const Arguments& arguments, GivenSettings& given, Findings& findings) {
  if (!arguments.configFile.empty()) {
    const DWORD size = GetFullPathNameW(arguments.configFile.c_str(), 0, nullptr, nullptr);
    std::wstring full(size, L'\0');
    const DWORD length = size == 0 ? 0 : GetFullPathNameW(arguments.configFile.c_str(), size, full.data(), nullptr);
    tirvex::Text ansi;
    if (length == 0 || length >= size) {
      findings.Problem("the settings file " + Printable(arguments.configFile) + " given with --config-file has no "
                       "full name (" + tirvex::tools::DescribeError(GetLastError()) + ")",
                       "name the file by a path this system takes");
      return false;
    }
    full.resize(length);
    if (tirvex::win32::ToExactAnsi(full, ansi) != tirvex::win32::AnsiConversion::kExact) {
      findings.Problem("the settings file " + Printable(full) + " given with --config-file cannot be named to the "
                       "scanner: the ANSI code page does not hold its name exactly",
                       "copy it to a path of ANSI characters and name that");
      return false;
    }
    given.configFile = std::string(ansi.view());
  }
  if (!arguments.servers.empty()) {
    tirvex::Text ansi;
    if (tirvex::win32::ToExactAnsi(arguments.servers, ansi) != tirvex::win32::AnsiConversion::kExact) {
      findings.Problem("the servers given with --servers (" + Printable(arguments.servers) +
                           ") hold characters the ANSI code page lacks",
                       "name each server by its address or an ANSI host name");
      return false;
    }
    given.servers = std::string(ansi.view());
  }
  return true;
}

}  // namespace

int Doctor(const Arguments& arguments) {
  Findings findings;
  const std::unique_ptr<PluginModule> plugin = LoadPlugin(arguments.plugin, findings);
  const std::string folder = CheckRegistry(findings);
  if (!folder.empty()) CheckScannerFolder(folder, findings);
  ShowVersions(findings);
  GivenSettings given;
  const bool givenUsable = TakeGivenSettings(arguments, given, findings);
  const bool anyGiven = !arguments.configFile.empty() || !arguments.servers.empty();
  std::vector<EngineFinding> engine;
  if (givenUsable) engine = ScannerEngineFindings(folder, given);
  for (const EngineFinding& f : engine) {
    if (f.note) findings.Note(f.text);
    else if (f.ok) findings.Ok(f.text);
    else if (f.checksStillRun) findings.Unprotected(f.text, f.remedy);
    else findings.Problem(f.text, f.remedy);
  }
  CheckTemporaryFolder(findings);
  CheckWorkingFolder(findings);
  CheckOldReport(findings);
  // The trial goes through the plug-in and the scanner as they are, so it
  // proves the live settings, not the ones given.
  if (anyGiven)
    findings.Note("the trial check uses the live settings, not those given with --config-file or --servers, so "
                  "it is left out: run the doctor without them once the new settings are live");
  else if (plugin && !findings.checksFail())
    TrialCheck(*plugin, findings);
  findings.Verdict();
  return findings.problems() ? 1 : 0;
}

}  // namespace hxphost
