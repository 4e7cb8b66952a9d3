#include "plugin/file_check.h"

#include <windows.h>

#include "bridge/option_line.h"
#include "bridge/win32/folder_lock.h"
#include "bridge/win32/work_folder.h"

namespace tirvex {
namespace {

using win32::RunEnd;
using win32::RunOutcome;
using win32::WorkFolder;

// How long a check waits for another host's runs in the same folder: longer
// than a cure of theirs may take (two runs at their time limit).
constexpr DWORD kFolderWaitMs = 2 * win32::kScannerTimeoutMs + 60 * 1000;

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
  win32::FolderLock folderLock_;
  const bool ready_;
};

RunOutcome Run(const Session& session, std::string_view options, std::string_view fileName) {
  const Text optionLine = BuildOptionLine(options, fileName);
  if (!optionLine.ok()) return RunOutcome{RunEnd::kOutOfMemory, Verdict::kNone};
  return win32::RunScanner(session.folder(), optionLine.view());
}

HXP_RESULT ResultOf(Verdict verdict) {
  switch (verdict) {
    case Verdict::kClean: return RESULT_OK;
    case Verdict::kVirus: return RESULT_VIRUS;
    case Verdict::kNone: return RESULT_FAILED;
  }
  return RESULT_FAILED;
}

}  // namespace

bool EndsTheCure(RunEnd end) {
  // An option line too long for the cure run may fit as a check, but the
  // host's name cannot be passed to the cure as given: nothing is started.
  return end == RunEnd::kNoAnswerFile || end == RunEnd::kLookupFailed || end == RunEnd::kOutOfMemory ||
         end == RunEnd::kOptionLineTooLong;
}

HXP_RESULT CheckFile(std::string_view fileName) {
  const Session session;
  if (!session.ready()) return RESULT_FAILED;
  return ResultOf(Run(session, kCheckOptions, fileName).verdict);
}

HXP_RESULT CureFile(std::string_view fileName) {
  const Session session;
  if (!session.ready()) return RESULT_FAILED;
  const RunOutcome cured = Run(session, kCureOptions, fileName);
  if (EndsTheCure(cured.end)) return RESULT_FAILED;
  const Verdict recheck = Run(session, kCheckOptions, fileName).verdict;
  return recheck == Verdict::kClean ? ResultOf(cured.verdict) : RESULT_NOT_CURED;
}

}  // namespace tirvex
