// Splitting a command line into arguments, the inverse of QuoteArgument. For
// the programs and tests; the plug-in itself only ever quotes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tirvex {

// The standard Windows rules (CommandLineToArgvW for every argument after
// the program's name): blanks and tabs separate arguments outside quotes; a
// quote starts or ends a quoted part, and "" inside one is a literal quote
// that also ends the part (so "a""b c" is a"b and c);
// 2n backslashes before a quote give n backslashes and the quote counts, 2n+1
// give n and a literal quote; backslashes before anything else are literal.
// The first token gets no special treatment: the scanner is started with its
// option line alone, without a program name.
std::vector<std::string> SplitCommandLine(std::string_view line);

}  // namespace tirvex
