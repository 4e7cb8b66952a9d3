#include "mdl32cli/options.h"

#include <string_view>

namespace mdl32cli {
namespace {

constexpr std::string_view kIgnored[] = {"-f", "-s", "-nc", "-nb", "-all", "-ss", "-mac"};
constexpr std::string_view kReportOption = "-p=";
constexpr std::string_view kCureOption = "-di";
constexpr std::string_view kEngineOption = "--engine";

bool IsIgnored(std::string_view argument) {
  for (std::string_view option : kIgnored)
    if (argument == option) return true;
  return false;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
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

}  // namespace

ScanOptions ParseOptions(std::vector<std::string> arguments) {
  if (!arguments.empty() && NamesThisProgram(arguments.front())) arguments.erase(arguments.begin());

  ScanOptions options;
  if (arguments.size() == 1 && arguments.front() == kEngineOption) {
    options.showEngine = true;
    return options;
  }
  if (arguments.size() == 1 && (arguments.front() == "--help" || arguments.front() == "-h" ||
                                 arguments.front() == "/?" || arguments.front() == "-?")) {
    options.showHelp = true;
    return options;
  }
  if (arguments.empty()) {
    options.error = "no file to check was given";
    return options;
  }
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
