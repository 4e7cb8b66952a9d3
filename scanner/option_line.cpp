#include "option_line.h"

namespace tirvex {

// Backslashes are literal unless a quote follows them; then each pair stands
// for one backslash, and an odd one escapes the quote. So a run of n
// backslashes is doubled before an embedded quote (plus one for the quote)
// and before the closing quote, and left alone elsewhere.
std::string QuoteArgument(std::string_view argument) {
  std::string quoted;
  quoted.reserve(argument.size() + 2);
  quoted += '"';
  size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') quoted.append(2 * backslashes + 1, '\\');
    else quoted.append(backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(2 * backslashes, '\\');
  quoted += '"';
  return quoted;
}

std::string BuildOptionLine(std::string_view options, std::string_view fileName) {
  std::string line(options);
  line += QuoteArgument(fileName);
  return line;
}

}  // namespace tirvex
