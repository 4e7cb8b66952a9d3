#include "bridge/option_line.h"

namespace tirvex {
namespace {

// Backslashes are literal unless a quote follows them; then each pair stands
// for one backslash, and an odd one escapes the quote. So a run of n
// backslashes is doubled before an embedded quote (plus one for the quote)
// and before the closing quote, and left alone elsewhere. `prefix` and
// `argument` are quoted as one text.
void AppendQuoted(std::string_view prefix, std::string_view argument, Text& out) {
  out.Append(1, '"');
  size_t backslashes = 0;
  for (const std::string_view part : {prefix, argument}) {
    for (const char c : part) {
      if (c == '\\') {
        ++backslashes;
        continue;
      }
      out.Append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
      out.Append(1, c);
      backslashes = 0;
    }
  }
  out.Append(2 * backslashes, '\\');
  out.Append(1, '"');
}

}  // namespace

void QuoteArgument(std::string_view argument, Text& out) { AppendQuoted({}, argument, out); }

Text BuildOptionLine(std::string_view options, std::string_view fileName) {
  Text line(options);
  // Quoting keeps a name one argument, but "-p=notes.txt" would still read as
  // an option; ".\" in front names the same file and never an option.
  const bool looksLikeOption = !fileName.empty() && fileName.front() == '-';
  AppendQuoted(looksLikeOption ? ".\\" : "", fileName, line);
  return line;
}

}  // namespace tirvex
