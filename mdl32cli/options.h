// What the scanner was asked to do.
#pragma once

#include <string>
#include <vector>

namespace mdl32cli {

struct ScanOptions {
  std::string reportPath;   // "-p=FILE"; empty: the report goes to standard output
  bool cure = false;        // "-di"
  bool showEngine = false;  // "--engine" first: which engine serves, and whether it can
  // With --engine only: "--config-file FILE" reads FILE in place of
  // mdl32cli.ini beside the scanner; "--servers LIST" proves LIST in place of
  // the settings' servers. Either form, "--config-file FILE" or "--config-file=FILE".
  std::string configFile;
  std::string servers;
  bool showHelp = false;    // "--help", "-h" or "/?" as the only argument: the usage
  std::string file;         // the last argument, always
  std::string error;        // not empty: the arguments cannot be understood, and why
};

// `arguments` as split from the command line. A first token that names this
// program is dropped: the plug-in passes the option line alone, but a
// command prompt puts the program's name in front. "-f -s -nc -nb -all -ss
// -mac" are accepted and change nothing. "--help" alone asks for the usage
// (the plug-in always passes a file, so it never passes that alone). The last argument is the file
// whatever it looks like, so a file named "-p=notes.txt" is checked, never
// taken for the report. The report name is kept even when another argument
// is wrong, so that the error can still be reported there. "--engine" counts
// only as the first argument, followed by nothing but its own options.
ScanOptions ParseOptions(std::vector<std::string> arguments);

}  // namespace mdl32cli
