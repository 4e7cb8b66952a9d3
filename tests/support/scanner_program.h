// The scanner program's own file name, for tests that plant, copy or look
// for it.
#pragma once

#include <string>
#include <string_view>

#include "bridge/scanner_protocol.h"

namespace tirvex::test_support {

// "mdl32cli.exe": kScannerFileName without its leading backslash and the
// trailing blank that only the start needs.
inline std::string ScannerProgramName() {
  std::string_view name = kScannerFileName;
  name.remove_prefix(1);
  name.remove_suffix(1);
  return std::string(name);
}

}  // namespace tirvex::test_support
