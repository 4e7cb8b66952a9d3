/*
 * Turns the argument list into ScanOptions in two passes: the first only looks for the report
 * name, the second goes through the arguments before the last and throws at the first it cannot
 * use.
 */
#include "tools/mdl32cli/options.h"

#include <string_view>

namespace mdl32cli {
namespace {

constexpr std::string_view kIgnored[] = {"-f", "-s", "-nc", "-nb", "-all", "-ss", "-mac"};
constexpr std::string_view kReportOption = "-p=";
constexpr std::string_view kCureOption = "-di";

bool IsIgnored(std::string_view argument) {
  for (std::string_view option : kIgnored)
    if (argument == option) return true;
  return false;
}

// substr(0, 3) is valid on shorter text too, so an empty argument is simply no option.
bool IsOption(std::string_view argument) {
  return IsIgnored(argument) || argument == kCureOption || argument.substr(0, 3) == kReportOption;
}

}  // namespace

// Of several "-p=" arguments the last one with a name wins; a bare "-p=" does not clear a name
// found earlier.
ScanOptions ParseOptions(const std::vector<std::string>& arguments, std::string& reportPath) {
  // The report name first: an error in any other argument is written there.
  for (const std::string& argument : arguments)
    if (std::string_view(argument).substr(0, 3) == kReportOption && argument.size() > kReportOption.size())
      reportPath = argument.substr(3);

  ScanOptions options;
  options.reportPath = reportPath;
  // The empty test has to come first, since back() needs an element.
  if (arguments.empty() || IsOption(arguments.back()))
    throw ArgumentError("no file to check was given");
  options.file = arguments.back();
  for (size_t i = 0; i + 1 < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == kCureOption) {
      options.cure = true;
    } else if (std::string_view(argument).substr(0, 3) == kReportOption) {
      if (argument.size() == kReportOption.size()) throw ArgumentError("'-p=' names no report file");
    } else if (!IsIgnored(argument)) {
      throw ArgumentError("unknown option '" + argument + "'");
    }
  }
  return options;
}

}  // namespace mdl32cli
