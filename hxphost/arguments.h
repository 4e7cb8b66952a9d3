// hxphost's command line: options, then the command, then the files.
#pragma once

#include <string>
#include <vector>

namespace hxphost {

inline constexpr unsigned kMaxJobs = 64;

struct Arguments {
  std::wstring plugin;  // empty: Tirvex95.HXP beside hxphost.exe
  std::wstring command;
  std::vector<std::wstring> files;
  bool help = false;
  bool recursive = false;     // -r: into subfolders
  bool infectedOnly = false;  // --infected: no line for a clean file
  // doctor's, before or after the command: a settings file to prove in place
  // of the live mdl32cli.ini, and servers in place of the settings' own.
  std::wstring configFile;  // --config-file FILE
  std::wstring servers;     // --servers HOST:PORT,...
  unsigned jobs = 0;          // -j N: check in N worker processes; 0: as suits the machine
};

// `arguments` without the program name. Options count only before the
// command: after it every argument is a file, so "check -h" checks a file
// named "-h". One "--" before the command or right after it ends the options.
// doctor takes no files, so its own options (--config-file, --servers; each
// as "NAME VALUE" or "NAME=VALUE") may also follow it.
// Throws HostError on a usage error.
Arguments ParseArguments(const std::vector<std::wstring>& arguments);

}  // namespace hxphost
