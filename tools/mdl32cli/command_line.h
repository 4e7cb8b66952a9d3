// Splitting a command line into arguments by the standard Windows rules.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mdl32cli {

// Blanks and tabs separate arguments; a quote starts or ends a quoted part,
// in which blanks are text. 2n backslashes before a quote give n backslashes
// and the quote toggles; 2n+1 give n and a literal quote; backslashes before
// anything else are literal. Every token is returned, the first one too
// (ParseOptions decides whether it is the program's name).
std::vector<std::string> SplitCommandLine(std::string_view line);

}  // namespace mdl32cli
