// The system's text for an error code, on one line, for the tools' messages.
#pragma once

#include <string>

namespace tirvex::tools {

// "error N: text" (or "error N" when the system has no text for it).
std::string DescribeError(unsigned long code);

}  // namespace tirvex::tools
