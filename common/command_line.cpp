/*
 * Scans the line once, left to right, building one argument per outer pass and judging each quote
 * by the run of backslashes before it.
 */
#include "common/command_line.h"

namespace tirvex {

std::vector<std::string> SplitCommandLine(std::string_view line) {
  std::vector<std::string> arguments;
  size_t i = 0;
  for (;;) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size()) break;
    std::string argument;
    bool quoted = false;
    while (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
      size_t backslashes = 0;
      while (i < line.size() && line[i] == '\\') ++backslashes, ++i;
      if (i < line.size() && line[i] == '"') {
        argument.append(backslashes / 2, '\\');
        if (backslashes % 2 == 1) {
          argument += '"';
        } else if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
          argument += '"';  // "" inside a quoted part: a quote, and the part ends
          quoted = false;
          ++i;
        } else {
          quoted = !quoted;
        }
        ++i;
      } else {
        argument.append(backslashes, '\\');
        // A blank right after backslashes must still end an unquoted argument, so it is tested
        // again here.
        if (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) argument += line[i++];
      }
    }
    // A bare "" also gets here and gives an empty argument; an unclosed quote runs to the line's
    // end.
    arguments.push_back(std::move(argument));
  }
  return arguments;
}

}  // namespace tirvex
