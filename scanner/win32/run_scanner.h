// One run of the external scanner for one option line.
#pragma once

#include <windows.h>

#include <string_view>

#include "text.h"
#include "tirvex95.h"

namespace tirvex::win32 {


inline constexpr DWORD kScannerTimeoutMs = 5 * 60 * 1000;

struct RunOutcome {
  HXP_RESULT result = RESULT_FAILED;
  // Set when the run stopped before the scanner could be started because
  // the answer file or the install folder could not be had; `error` says why.
  bool stopped = false;
  Text error;
};

// Starts the scanner hidden, with `optionLine` as its whole command line and
// the answer file as its standard input, waits for it (at most `timeoutMs`;
// a scanner still running then is ended and the run fails) and gives the
// verdict of the report it wrote. RESULT_FAILED when no scanner is
// configured, it cannot be started, or an old report cannot be cleared away.
RunOutcome RunScanner(std::string_view optionLine, DWORD timeoutMs = kScannerTimeoutMs);

}  // namespace tirvex::win32
