// hxphost.exe: loads the plug-in as a host does and calls its exports, to
// check and cure files by hand and to find out why checks give no verdict.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "tools/hxphost/commands.h"
#include "tools/hxphost/host_error.h"

namespace hxphost {
namespace {

// Lies above the statuses 0 to 2 that the commands return, so a calling script can tell a run that
// never got going from a verdict.
constexpr int kUsageStatus = 3;

constexpr char kHelp[] =
    "Usage: hxphost [--plugin PATH] COMMAND [FILE...]\n"
    "\n"
    "Loads the plug-in (Tirvex95.HXP beside hxphost.exe, or PATH) and calls its exports.\n"
    "\n"
    "Commands:\n"
    "  info           name, version, status and the services offered\n"
    "  check FILE...  HXP_CheckFile for each file, one line per file\n"
    "  cure FILE...   HXP_CureFile for each file, one line per file:\n"
    "                   RESULT_OK (0)         nothing to cure (clean)\n"
    "                   RESULT_VIRUS (1)      a virus was found and cured\n"
    "                   RESULT_NOT_CURED (-2) still infected, or no verdict on the re-check\n"
    "                   RESULT_FAILED (-3)    no verdict\n"
    "  doctor         the set-up as the plug-in sees it: registry value, scanner,\n"
    "                 current directory; one 'ok:' or 'problem:' line each\n"
    "\n"
    "Exit status:\n"
    "  0  every file clean (check) or clean or cured (cure); info ran; doctor found no problem\n"
    "  1  a virus found (check), a file not cured (cure); doctor found a problem\n"
    "  2  no verdict for some file (outranks 1)\n"
    "  3  usage error, or the plug-in cannot be loaded or lacks an export\n"
    "\n"
    "The scanner writes its report into the current directory: run hxphost from a\n"
    "folder it may write to, as the host would.\n";

// What Parse hands to Run. When help is set, the other fields may be empty or unchecked.
struct Arguments {
  std::string plugin;
  std::string command;
  std::vector<std::string> files;
  bool help = false;
};

// Sorts the words in one pass: options, then the first other word as the command, then files. The
// checks after the loop guarantee Run a known command, a file list that suits it and a plug-in
// path. Violations throw HostError.
Arguments Parse(int argc, char** argv) {
  Arguments arguments;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--help" || argument == "-h" || argument == "/?") {
      // Recognised after the command as well, so a file literally named "-h" cannot be passed this
      // way.
      arguments.help = true;
    } else if (argument == "--plugin" && arguments.command.empty()) {
      // Takes the next word whatever it looks like. Once a command is set, "--plugin" is no longer
      // an option and counts as a file name.
      if (++i == argc) throw HostError("--plugin needs a path");
      arguments.plugin = argv[i];
    } else if (arguments.command.empty()) {
      arguments.command = argument;
    } else {
      arguments.files.push_back(argument);
    }
  }
  // Returns before the checks below, so "check --help" works without a file.
  if (arguments.help) return arguments;
  if (arguments.command.empty()) throw HostError("no command given (try --help)");
  const bool takesFiles = arguments.command == "check" || arguments.command == "cure";
  if (!takesFiles && arguments.command != "info" && arguments.command != "doctor")
    throw HostError("unknown command '" + arguments.command + "' (try --help)");
  if (takesFiles && arguments.files.empty()) throw HostError(arguments.command + " needs at least one file");
  if (!takesFiles && !arguments.files.empty())
    throw HostError(arguments.command + " takes no file arguments");
  // Filled in last, so the default path is worked out only for a valid command line.
  if (arguments.plugin.empty()) arguments.plugin = DefaultPluginPath();
  return arguments;
}

int Run(int argc, char** argv) {
  const Arguments arguments = Parse(argc, argv);
  if (arguments.help) {
    std::fputs(kHelp, stdout);
    return 0;
  }
  // The doctor reports a plug-in that does not load as one of its findings.
  if (arguments.command == "doctor") return Doctor(arguments.plugin);
  // A failed load throws HostError and ends in main with status 3. The module stays loaded until
  // the chosen command has returned.
  const PluginModule plugin(arguments.plugin);
  if (arguments.command == "info") return ShowInfo(plugin);
  if (arguments.command == "check") return CheckFiles(plugin, arguments.files);
  // Only "cure" can reach this line, because Parse rejects unknown commands. A command added there
  // needs its own branch above, or it would cure files.
  return CureFiles(plugin, arguments.files);
}

}  // namespace
}  // namespace hxphost

int main(int argc, char** argv) {
  try {
    return hxphost::Run(argc, argv);
  } catch (const hxphost::HostError& e) {
    std::fprintf(stderr, "hxphost: %s\n", e.what());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "hxphost: unexpected failure: %s\n", e.what());
  }
  // Reached only after a caught exception. Messages go to stderr, which keeps stdout to the
  // results.
  return hxphost::kUsageStatus;
}
