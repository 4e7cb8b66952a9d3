// hxphost.exe: loads the plug-in as a host does and calls its exports, to
// check and cure files by hand and to find out why checks give no verdict.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "common/cure_report.h"
#include "hxphost/arguments.h"
#include "hxphost/commands.h"
#include "hxphost/host_error.h"
#include "hxphost/output.h"
#include "hxphost/worker.h"

namespace hxphost {
namespace {

// main returns it after an exception, whatever the cause; a status that Run returns is passed on
// unchanged. The table in kHelp names the same number.
constexpr int kUsageStatus = 3;

// Printed as it stands, with nothing tying it to the code: option names, the range of -j, result
// codes and exit statuses are repeated here by hand and need an edit when the behaviour changes.
constexpr char kHelp[] =
    "Usage: hxphost [--plugin PATH] [-r] [--infected] [-j N] COMMAND [FILE...]\n"
    "       hxphost [--plugin PATH] doctor [--config-file FILE] [--servers HOST:PORT,...]\n"
    "\n"
    "Loads the plug-in (Tirvex95.HXP beside hxphost.exe, or PATH) and calls its exports.\n"
    "Options (--plugin, -r, --infected, -j, --help, -h, /?) count only before the command:\n"
    "after it every argument is a file, also one named like an option. One '--' before\n"
    "the command or right after it ends the options.\n"
    "  -r          check and cure go into subfolders too (links are not followed)\n"
    "  --infected  no line for a clean file (the summary still counts it)\n"
    "  -j N        check and cure in N worker processes at once (1 to 64; the default is\n"
    "              the number of CPUs, at most 8; -j 1 checks in hxphost itself); the\n"
    "              lines still come in the walk's order, and a run of a few files is\n"
    "              checked in hxphost itself\n"
    "\n"
    "Commands:\n"
    "  info           name, version, status and the services offered; the file versions of\n"
    "                 hxphost and of the scanner that 'Path' names\n"
    "  check FILE...  HXP_CheckFile for each file, one line per file with what decided\n"
    "                 it (the virus name, or the scanner's reason for no verdict), then\n"
    "                 a summary. A FILE may be a folder (its files, by name) or hold\n"
    "                 '*' and '?' in its last part (the files that match).\n"
    "  cure FILE...   HXP_CureFile for each file, the same way:\n"
    "                   RESULT_OK (0)         nothing to cure (clean)\n"
    "                   RESULT_VIRUS (1)      a virus was found and cured\n"
    "                   RESULT_NOT_CURED (-2) still infected, or no verdict on the re-check\n"
    "                   RESULT_FAILED (-3)    no verdict\n"
    "  doctor         the set-up as the plug-in sees it: registry value, scanner,\n"
    "                 temporary folder, current directory, old report; one 'ok:' or\n"
    "                 'problem:' line each\n"
    "    --config-file FILE        prove the settings of FILE (relative: to the current\n"
    "                              folder) instead of the live mdl32cli.ini, which stays\n"
    "                              as it is: to try a new one before it replaces it\n"
    "    --servers HOST:PORT,...   prove these servers instead of the settings' own (the\n"
    "                              other settings from the live file or FILE): e.g. each\n"
    "                              backend behind a load balancer by its own address\n"
    "                 With either, the trial check (which uses the live settings) is\n"
    "                 left out; the exit status says what the proofs found.\n"
    "\n"
    "Exit status:\n"
    "  0  every file clean (check) or clean or cured (cure); info ran; doctor found no problem\n"
    "  1  a virus found (check), a file not cured (cure); doctor found a problem\n"
    "  2  no verdict for some file (outranks 1)\n"
    "  3  usage error, or the plug-in cannot be loaded or lacks an export\n"
    "\n"
    "A file name that the ANSI code page cannot hold exactly is not handed to the\n"
    "plug-in (it would name another file): it gets an error line and counts as no verdict.\n"
    "\n"
    "The scanner writes its report into the current directory: run hxphost from a\n"
    "folder it may write to, as the host would.\n";

// The command line as typed, in Unicode: the ANSI one would already have
// turned a name the code page lacks into a look-alike.
std::vector<std::wstring> ReadCommandLine() {
  int count = 0;
  // CommandLineToArgvW returns the pointer array and its strings as one block, so a single
  // LocalFree releases both, also when building the vector throws.
  const std::unique_ptr<LPWSTR, decltype(&LocalFree)> argv(CommandLineToArgvW(GetCommandLineW(), &count),
                                                           &LocalFree);
  if (!argv) throw HostError("cannot read the command line");
  // Leaves out the program's name: `hxphost -r check a.txt` gives a count of 4 and a vector of
  // three, starting with `-r`. With a count of 0 nothing is skipped, since the begin would then
  // lie past the end. The strings are copied before argv frees its block.
  return std::vector<std::wstring>(argv.get() + (count > 0 ? 1 : 0), argv.get() + count);
}

int Run() {
  // A value inherited from whoever started hxphost would send a cure run's
  // copy of its report where that caller chose: hxphost sets its own.
  SetEnvironmentVariableW(tirvex::kCureReportVariable, nullptr);
  const std::vector<std::wstring> commandLine = ReadCommandLine();
  // Looked for in the first place only, and before ParseArguments, so a worker's command line is
  // not parsed as a user's; RunWorker gets it whole, the option included.
  if (!commandLine.empty() && commandLine[0] == kWorkerOption) return RunWorker(commandLine);
  Arguments arguments = ParseArguments(commandLine);
  // Answered before a plug-in is loaded, so the help also works where there is none.
  if (arguments.help) {
    std::fputs(kHelp, stdout);
    return 0;
  }
  // Filled in ahead of the doctor's branch, so the doctor too has a path when none was given.
  if (arguments.plugin.empty()) arguments.plugin = DefaultPluginPath();
  // The doctor reports a plug-in that does not load as one of its findings.
  if (arguments.command == L"doctor") return Doctor(arguments);
  // The constructor loads the library and calls HXP_Initialize, throwing HostError when either
  // fails, so the commands below start with an initialized plug-in. The destructor calls
  // HXP_Uninitialize after the command has returned or thrown.
  const PluginModule plugin(arguments.plugin);
  if (arguments.command == L"info") return ShowInfo(plugin);
  if (arguments.command == L"check") return CheckFiles(plugin, arguments);
  // Whatever command is left is run as a cure, which may change files: a new command needs its own
  // branch above this line.
  return CureFiles(plugin, arguments);
}

}  // namespace
}  // namespace hxphost

int main() {
  try {
    // HostError derives from std::exception, so its handler has to come first, or usage and load
    // errors would be printed as unexpected failures.
    return hxphost::Run();
  } catch (const hxphost::HostError& e) {
    hxphost::PrintLine(stderr, std::string("hxphost: ") + e.what());
  } catch (const std::exception& e) {
    hxphost::PrintLine(stderr, std::string("hxphost: unexpected failure: ") + e.what());
  }
  return hxphost::kUsageStatus;
}
