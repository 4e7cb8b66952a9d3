#include "option_line.h"

namespace tirvex {

// Backslashes are literal unless a quote follows them; then each pair stands
// for one backslash, and an odd one escapes the quote. So a run of n
// backslashes is doubled before an embedded quote (plus one for the quote)
// and before the closing quote, and left alone elsewhere.
void QuoteArgument(std::string_view argument, Text& out) {
  out.Append(1, '"');
  size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    out.Append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    out.Append(1, c);
    backslashes = 0;
  }
  out.Append(2 * backslashes, '\\');
  out.Append(1, '"');
}

Text BuildOptionLine(std::string_view options, std::string_view fileName) {
  Text line(options);
  QuoteArgument(fileName, line);
  return line;
}

}  // namespace tirvex
