/*
 * Splits the line in one pass, where `current` collects the open token, `quoted` decides whether a
 * blank ends it, and a run of backslashes is settled as a whole by what follows it.
 */
#include "tools/mdl32cli/command_line.h"

namespace mdl32cli {

std::vector<std::string> SplitCommandLine(std::string_view line) {
  std::vector<std::string> arguments;
  std::string current;
  bool inToken = false;  // an empty quoted "" is an argument too
  bool quoted = false;
  size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (c == '\\') {
      size_t backslashes = 0;
      while (i < line.size() && line[i] == '\\') ++backslashes, ++i;
      inToken = true;
      if (i < line.size() && line[i] == '"') {
        current.append(backslashes / 2, '\\');
        // Three backslashes before a quote: 3 / 2 keeps one, and the odd one makes the quote text.
        if (backslashes % 2 == 1) {
          current += '"';
          ++i;
        }
        // an even run leaves the quote to toggle on the next pass
      } else {
        current.append(backslashes, '\\');
      }
      continue;
    }
    if (c == '"') {
      quoted = !quoted;
      inToken = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (inToken) arguments.push_back(std::move(current));
      current.clear();
      inToken = false;
    } else {
      current += c;
      inToken = true;
    }
    ++i;
  }
  // The end of the line ends the last token, even inside an open quote.
  if (inToken) arguments.push_back(std::move(current));
  return arguments;
}

}  // namespace mdl32cli
