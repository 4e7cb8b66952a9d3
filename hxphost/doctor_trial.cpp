// A trial check: once every single finding is fine, the whole road of a
// check is driven once, the way the plug-in drives it, on a clean file of
// the doctor's own. It finds what no single look can: a scanner that starts
// but never ends, writes no report, or calls a clean file infected. The
// doctor leaves nothing behind: the trial's report goes again too.
#include <windows.h>

#include <string>

#include "bridge/option_line.h"
#include "bridge/win32/folder_lock.h"
#include "bridge/win32/run_scanner.h"
#include "common/win32/unique_any.h"
#include "bridge/win32/work_folder.h"
#include "hxphost/doctor_checks.h"

namespace hxphost {
namespace {

using tirvex::Verdict;
using tirvex::win32::RunEnd;

// Long enough for a real engine's first answer, short enough for a person.
constexpr DWORD kTrialTimeoutMs = 60 * 1000;
constexpr DWORD kFolderWaitMs = 10 * 1000;

std::string Remedy(RunEnd end) {
  switch (end) {
    case RunEnd::kTimedOut: return "make sure the scanner runs unattended and ends by itself";
    case RunEnd::kStartFailed: return "check that mdl32cli.exe is a program this system can start";
    case RunEnd::kNoAnswerFile: return "make the temporary folder writable";
    case RunEnd::kOldReportStuck: return "close the program that holds tirvex.log, or delete it";
    default: return "correct the problem named above";
  }
}

// A clean file in the current directory, named relative to it as a host
// would name it, and removed with its owner.
class ProbeFile {
 public:
  ProbeFile() {
    path_ = "tirvex-doctor-trial-" + std::to_string(GetCurrentProcessId()) + ".txt";
    const tirvex::win32::UniqueHandle file(
        CreateFileA(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr));
    constexpr char kText[] = "A clean file for hxphost doctor's trial check.\r\n";
    DWORD written = 0;
    if (!file || !WriteFile(file.get(), kText, sizeof kText - 1, &written, nullptr)) path_.clear();
  }
  ProbeFile(const ProbeFile&) = delete;
  ProbeFile& operator=(const ProbeFile&) = delete;
  ~ProbeFile() {
    if (!path_.empty()) DeleteFileA(path_.c_str());
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace

void TrialCheck(Findings& findings) {
  const ProbeFile probe;
  tirvex::win32::WorkFolder folder;
  tirvex::win32::FolderLock lock;
  if (probe.path().empty() || !folder.Take() || !lock.Acquire(folder, kFolderWaitMs)) {
    findings.Problem("no trial check could be made (no probe file, or another host keeps the folder busy)",
                     "run the doctor again when no check is under way");
    return;
  }
  const tirvex::Text optionLine = tirvex::BuildOptionLine(tirvex::kCheckOptions, probe.path());
  const tirvex::win32::RunOutcome outcome =
      tirvex::win32::RunScanner(folder, optionLine.view(), kTrialTimeoutMs);
  // Any report there now is the trial's: the run removed the old one first.
  if (outcome.end == RunEnd::kFinished || outcome.end == RunEnd::kTimedOut) DeleteFileW(folder.report());
  const std::string what = "a trial check of a clean file";
  if (outcome.end != RunEnd::kFinished) {
    findings.Problem(what + " failed: " + tirvex::win32::DescribeRunEnd(outcome.end), Remedy(outcome.end));
  } else if (outcome.verdict == Verdict::kNone) {
    findings.Problem(what + ": the scanner ran, but its report tirvex.log holds no verdict",
                     "look at tirvex.log: the scanner's own line after 'Sweeping' says why");
  } else if (outcome.verdict == Verdict::kVirus) {
    findings.Problem(what + ": the scanner reports a virus in it", "check the scanner's signatures and settings");
  } else {
    findings.Ok(what + " through the scanner: clean");
  }
}

}  // namespace hxphost
