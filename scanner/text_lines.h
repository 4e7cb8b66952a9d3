// Reading the scanner's settings files line by line.
#pragma once

#include <string_view>

namespace mdl32cli {

// Takes the next line off the front of `text`: LF or CR LF ended, the line
// end not included; the last line needs none.
inline std::string_view TakeLine(std::string_view& text) {
  const size_t end = text.find('\n');
  std::string_view line = text.substr(0, end);
  text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

}  // namespace mdl32cli
