/*
 * Turns the split command line into a ScanOptions, reporting bad input through its error text
 * instead of an exception or a return code. ParseOptions first drops a leading program name, then
 * picks one of three paths: engine options, a lone help request, or a scan of one file. The engine
 * path goes to ParseEngineOptions and never fills in a file. Parsing stops at the first error, but
 * fields set before it keep their values, so a caller must look at the error first.
 */
#include "mdl32cli/options.h"

#include <string_view>

namespace mdl32cli {
namespace {

constexpr std::string_view kIgnored[] = {"-f", "-s", "-nc", "-nb", "-all", "-ss", "-mac"};
constexpr std::string_view kReportOption = "-p=";
constexpr std::string_view kCureOption = "-di";
constexpr std::string_view kEngineOption = "--engine";
// Order matters: ParseEngineOptions stores the value of entry 0 in configFile and that of any
// other entry in servers.
constexpr std::string_view kEngineValueOptions[] = {"--config-file", "--servers"};

bool IsIgnored(std::string_view argument) {
  for (std::string_view option : kIgnored)
    if (argument == option) return true;
  return false;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // ASCII letters only, whatever the locale; other bytes must match exactly.
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// "mdl32cli", "MDL32CLI.EXE", "C:\Tools\mdl32cli.exe", ...
bool NamesThisProgram(std::string_view token) {
  const size_t slash = token.find_last_of("\\/");
  const std::string_view name = slash == std::string_view::npos ? token : token.substr(slash + 1);
  return EqualsIgnoringCase(name, "mdl32cli") || EqualsIgnoringCase(name, "mdl32cli.exe");
}

// The options after "--engine", each at most once and with a value.
ScanOptions ParseEngineOptions(const std::vector<std::string>& arguments) {
  ScanOptions options;
  for (size_t i = 1; i < arguments.size() && options.error.empty(); ++i) {
    const std::string& argument = arguments[i];
    bool known = false;
    for (const std::string_view name : kEngineValueOptions) {
      // "--servers=a:1" is longer than the 9 characters of "--servers" and has '=' at index 9, so
      // the value starts at index 10. "--serversX" fails the '=' test and ends up unknown.
      const bool joined = argument.size() > name.size() && argument.compare(0, name.size(), name) == 0 &&
                          argument[name.size()] == '=';
      if (argument != name && !joined) continue;
      known = true;
      std::string& value = name == kEngineValueOptions[0] ? options.configFile : options.servers;
      // Read before the value is overwritten. An empty value ends the loop with an error, so a
      // non-empty one proves an earlier use.
      const bool given = !value.empty();
      if (joined) value = argument.substr(name.size() + 1);
      else if (i + 1 < arguments.size()) value = arguments[++i];
      else value.clear();
      if (given) options.error = std::string(name) + " is given twice";
      else if (value.empty()) options.error = std::string(name) + " needs a value";
    }
    if (!known) options.error = "unknown option '" + argument + "' after --engine (it takes --config-file FILE and --servers HOST:PORT,...)";
  }
  // Also true for "--engine" alone, as the loop then never runs.
  options.showEngine = options.error.empty();
  return options;
}

}  // namespace

ScanOptions ParseOptions(std::vector<std::string> arguments) {
  if (!arguments.empty() && NamesThisProgram(arguments.front())) arguments.erase(arguments.begin());

  ScanOptions options;
  // Must come before the last argument is taken as the file, or "--engine" alone would be scanned
  // as a file name.
  if (!arguments.empty() && arguments.front() == kEngineOption) return ParseEngineOptions(arguments);
  if (arguments.size() == 1 && (arguments.front() == "--help" || arguments.front() == "-h" ||
                                 arguments.front() == "/?" || arguments.front() == "-?")) {
    options.showHelp = true;
    return options;
  }
  if (arguments.empty()) {
    options.error = "no file to check was given";
    return options;
  }
  // Set before the loop below, whose error text quotes it. A lone "-di" becomes the file and
  // leaves cure false.
  options.file = arguments.back();
  arguments.pop_back();
  // The report name first: an error in any other argument is written there.
  for (const std::string& argument : arguments)
    if (argument.size() > kReportOption.size() && std::string_view(argument).substr(0, 3) == kReportOption)
      options.reportPath = argument.substr(kReportOption.size());
  for (const std::string& argument : arguments) {
    if (argument == kCureOption) {
      options.cure = true;
    } else if (argument == kReportOption) {
      // The loop above skips a bare "-p=", so a report name from another argument survives this
      // error.
      options.error = "'-p=' names no report file";
    } else if (std::string_view(argument).substr(0, 3) != kReportOption && !IsIgnored(argument)) {
      // Not an option at all: most often a second file.
      options.error = argument.empty() || argument[0] == '-' || argument[0] == '/'
                          ? "unknown option '" + argument + "'"
                          : "more than one file was given ('" + argument + "' and '" + options.file +
                                "'): the scanner checks one file per run (hxphost check takes many, and folders)";
    }
    if (!options.error.empty()) break;
  }
  return options;
}

}  // namespace mdl32cli
