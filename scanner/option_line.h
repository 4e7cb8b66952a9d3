// The command line handed to the scanner: an option string and the file name.
#pragma once

#include <string_view>

#include "text.h"

namespace tirvex {

// The scanner writes its report under this name ("-p="), in the current directory.
inline constexpr char kReportName[] = "tirvex.log";

inline constexpr std::string_view kCheckOptions = "-f -s -nc -nb -all -ss -p=tirvex.log -mac ";
// A cure differs from a check by "-di" alone.
inline constexpr std::string_view kCureOptions = "-f -s -nc -nb -all -ss -di -p=tirvex.log -mac ";

static_assert(kCheckOptions.find("-p=tirvex.log") != std::string_view::npos &&
              kCureOptions.find("-p=tirvex.log") != std::string_view::npos,
              "the report name handed to the scanner is the one read back");

// Appends `argument` quoted so that the standard Windows command-line parsing
// gives back exactly its bytes as one argument, whatever they are.
void QuoteArgument(std::string_view argument, Text& out);

// The option string followed by the quoted file name; a name that begins
// with "-" is given as ".\-name". Check ok() before use.
Text BuildOptionLine(std::string_view options, std::string_view fileName);

}  // namespace tirvex
