// The command line handed to the scanner: an option string and the file name.
#pragma once

#include <string_view>

#include "bridge/scanner_protocol.h"
#include "common/text.h"

namespace tirvex {

// Appends `argument` quoted so that the standard Windows command-line parsing
// gives back exactly its bytes as one argument, whatever they are.
void QuoteArgument(std::string_view argument, Text& out);

// The option string followed by the quoted file name; a name that begins
// with "-" is given as ".\-name". Check ok() before use.
Text BuildOptionLine(std::string_view options, std::string_view fileName);

}  // namespace tirvex
