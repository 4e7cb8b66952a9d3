// What makes an install folder text one that a scanner may be started from.
#pragma once

#include <string_view>

#include "bridge/scanner_protocol.h"

namespace tirvex {

enum class FolderProblem {
  kNone,
  kEmpty,        // no folder configured
  kNotAbsolute,  // would be resolved against the host's current directory or drive
  kTooLong,      // folder and scanner name do not fit in a program path
};

// A folder is absolute when it starts with a drive letter, a colon and a
// separator ("C:\"), or is a UNC name ("\\server\share"). Anything else
// ("scanner", ".\scanner", "\scanner", "C:scanner") would start whatever
// program lies at that place relative to the host's current directory.
FolderProblem CheckInstallFolder(std::string_view folder);

}  // namespace tirvex
