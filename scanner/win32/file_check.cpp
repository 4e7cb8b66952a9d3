#include "file_check.h"

#include <windows.h>

#include "folder_lock.h"
#include "option_line.h"
#include "work_folder.h"

namespace tirvex::win32 {
namespace {

// How long a check waits for another host's runs in the same folder: longer
// than a cure of theirs may take (two runs at their time limit).
constexpr DWORD kFolderWaitMs = 2 * kScannerTimeoutMs + 60 * 1000;

// The report has one fixed name in the current directory, so two runs at
// once would read each other's verdicts. Within the process one lock
// serializes them; across processes the folder's named mutex does. A cure
// holds both across its two runs. SRWLOCK_INIT is a constant, so nothing
// runs at load.
SRWLOCK g_scannerLock = SRWLOCK_INIT;

class ScannerLock {
 public:
  ScannerLock() { AcquireSRWLockExclusive(&g_scannerLock); }
  ~ScannerLock() { ReleaseSRWLockExclusive(&g_scannerLock); }
  ScannerLock(const ScannerLock&) = delete;
  ScannerLock& operator=(const ScannerLock&) = delete;
};

RunOutcome Run(const WorkFolder& folder, std::string_view options, std::string_view fileName) {
  const Text optionLine = BuildOptionLine(options, fileName);
  if (!optionLine.ok()) return RunOutcome{RunEnd::kOutOfMemory, RESULT_FAILED};
  return RunScanner(folder, optionLine.view());
}

// Everything a call needs before its runs: the folder taken once, and the
// right to run there.
class Session {
 public:
  Session() : ready_(folder_.Take() && folderLock_.Acquire(folder_, kFolderWaitMs)) {}
  bool ready() const { return ready_; }
  const WorkFolder& folder() const { return folder_; }

 private:
  const ScannerLock lock_;
  WorkFolder folder_;
  FolderLock folderLock_;
  const bool ready_;
};

}  // namespace

bool EndsTheCure(RunEnd end) {
  return end == RunEnd::kNoAnswerFile || end == RunEnd::kLookupFailed || end == RunEnd::kOutOfMemory;
}

HXP_RESULT CheckFile(std::string_view fileName) {
  const Session session;
  if (!session.ready()) return RESULT_FAILED;
  return Run(session.folder(), kCheckOptions, fileName).result;
}

HXP_RESULT CureFile(std::string_view fileName) {
  const Session session;
  if (!session.ready()) return RESULT_FAILED;
  const RunOutcome cured = Run(session.folder(), kCureOptions, fileName);
  if (EndsTheCure(cured.end)) return RESULT_FAILED;
  const HXP_RESULT recheck = Run(session.folder(), kCheckOptions, fileName).result;
  return recheck == RESULT_OK ? cured.result : RESULT_NOT_CURED;
}

}  // namespace tirvex::win32
