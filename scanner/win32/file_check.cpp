#include "file_check.h"

#include <windows.h>

#include "option_line.h"
#include "run_scanner.h"

namespace tirvex::win32 {
namespace {

// The report has one fixed name in the process's current directory, so two
// runs at once would read each other's verdicts. One lock serializes them;
// a cure holds it across both of its runs. SRWLOCK_INIT is a constant, so
// nothing runs at load.
SRWLOCK g_scannerLock = SRWLOCK_INIT;

class ScannerLock {
 public:
  ScannerLock() { AcquireSRWLockExclusive(&g_scannerLock); }
  ~ScannerLock() { ReleaseSRWLockExclusive(&g_scannerLock); }
  ScannerLock(const ScannerLock&) = delete;
  ScannerLock& operator=(const ScannerLock&) = delete;
};

RunOutcome Run(std::string_view options, std::string_view fileName) {
  const Text optionLine = BuildOptionLine(options, fileName);
  if (!optionLine.ok()) {
    RunOutcome outOfMemory;
    outOfMemory.stopped = true;
    return outOfMemory;
  }
  return RunScanner(optionLine.view());
}

}  // namespace

HXP_RESULT CheckFile(std::string_view fileName) {
  const ScannerLock lock;
  return Run(kCheckOptions, fileName).result;
}

HXP_RESULT CureFile(std::string_view fileName) {
  const ScannerLock lock;
  const RunOutcome cured = Run(kCureOptions, fileName);
  if (cured.stopped) return RESULT_FAILED;
  const HXP_RESULT recheck = Run(kCheckOptions, fileName).result;
  return recheck == RESULT_OK ? cured.result : RESULT_NOT_CURED;
}

}  // namespace tirvex::win32
