// What the scanner was asked to do.
#pragma once

#include <string>
#include <vector>

namespace mdl32cli {

struct ScanOptions {
  std::string reportPath;   // "-p=FILE"; empty: the report goes to standard output
  bool cure = false;        // "-di"
  bool showEngine = false;  // "--engine" as the only argument: which engine serves, and whether it can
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
// is wrong, so that the error can still be reported there.
ScanOptions ParseOptions(std::vector<std::string> arguments);

}  // namespace mdl32cli
