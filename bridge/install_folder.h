// What makes an install folder text one that a scanner may be started from.
#pragma once

#include <string_view>

#include "bridge/scanner_protocol.h"

namespace tirvex {

enum class FolderProblem {
  kNone,
  kEmpty,        // no folder configured
  kNotAbsolute,  // would be resolved against the host's current directory or drive
  kTooLong,      // the scanner's path, or a file's beside it, does not fit in a path
};

// What the folder must leave room for: the scanner program as the system
// looks it up (the file name without its trailing blank), and each file the
// scanner opens beside itself. The longest of them decides.
inline constexpr std::string_view kScannerProgramSuffix = kScannerFileName.substr(0, kScannerFileName.size() - 1);
inline constexpr std::string_view kLongestNameBeside = [] {
  std::string_view longest = kScannerProgramSuffix;
  for (const std::string_view name : kScannerFilesBeside)
    if (name.size() > longest.size()) longest = name;
  return longest;
}();
inline constexpr size_t kMaxInstallFolder = kMaxProgramPath - kLongestNameBeside.size();

// A folder is absolute when it starts with a drive letter, a colon and a
// separator ("C:\"), or is a UNC name ("\\server\share"). Anything else
// ("scanner", ".\scanner", "\scanner", "C:scanner") would start whatever
// program lies at that place relative to the host's current directory.
// A folder longer than kMaxInstallFolder is kTooLong: the scanner would be
// started, or started and then miss its own files.
FolderProblem CheckInstallFolder(std::string_view folder);

}  // namespace tirvex
