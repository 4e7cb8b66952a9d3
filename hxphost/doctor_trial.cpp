// A trial check: once every single finding is fine, the loaded plug-in checks
// a clean file of the doctor's own, as a host would have it do. It finds what
// no single look can: a scanner that starts but never ends, writes no report,
// or calls a clean file infected, and a plug-in that answers otherwise than
// the report it had the scanner write. The doctor leaves nothing behind: the
// trial's report goes again too.
#include <windows.h>

#include <string>

#include "bridge/option_line.h"
#include "bridge/scanner_protocol.h"
#include "bridge/win32/folder_lock.h"
#include "bridge/win32/run_scanner.h"
#include "bridge/win32/scan_report_file.h"
#include "bridge/win32/work_folder.h"
#include "common/win32/unique_any.h"
#include "common/time_budget.h"
#include "hxphost/doctor_checks.h"
#include "hxphost/report_line.h"
#include "hxphost/result_names.h"

namespace hxphost {
namespace {

using tirvex::Verdict;
using tirvex::win32::RunEnd;
using tirvex::win32::WorkFolder;

// As long as the plug-in gives a check (common/time_budget.h): a slow but
// working farm passes, as it does for a host, rather than read as a scanner
// that hangs.
constexpr DWORD kTrialTimeoutMs = tirvex::kTrialCheckMs;
constexpr DWORD kTrialFolderWaitMs = 10 * 1000;

const std::string kWhat = "a trial check of a clean file";

std::string Remedy(RunEnd end) {
  switch (end) {
    case RunEnd::kTimedOut: return "make sure the scanner runs unattended and ends by itself";
    case RunEnd::kStartFailed:
      return "check that " + std::string(tirvex::kScannerProgram) + " is a program this system can start";
    case RunEnd::kNoAnswerFile: return "make the temporary folder writable";
    case RunEnd::kOldReportStuck:
      return "close the program that holds " + std::string(tirvex::kReportName) + ", or delete it";
    default: return "correct the problem named above";
  }
}

std::string PluginRemedy() { return "use the Tirvex95.HXP that came with this hxphost (name it with --plugin)"; }

// A clean file in the current directory, named relative to it as a host
// would name it, and removed with its owner. Made anew or not at all: a file
// or link of that name that is there already is not ours to write or remove.
class ProbeFile {
 public:
  ProbeFile() {
    path_ = "tirvex-doctor-trial-" + std::to_string(GetCurrentProcessId()) + ".txt";
    const tirvex::win32::UniqueHandle file(
        CreateFileA(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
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

bool Exists(const wchar_t* path) { return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; }

// The plug-in answered clean: the report it had the scanner write must say so.
void ConfirmClean(const WorkFolder& folder, Findings& findings) {
  const bool reported = Exists(folder.report());
  const Verdict verdict = reported ? tirvex::win32::ReadScanReport(folder.report()) : Verdict::kNone;
  DeleteFileW(folder.report());
  const std::string answered = kWhat + ": the plug-in answered " + ResultText(RESULT_OK);
  if (!reported)
    findings.Problem(answered + ", but no scanner wrote a report, so it checked nothing", PluginRemedy());
  else if (verdict != Verdict::kClean)
    findings.Problem(answered + ", but the scanner's report " + tirvex::kReportName + " says " +
                         (verdict == Verdict::kVirus ? "it holds a virus" : "nothing decisive"),
                     PluginRemedy());
  else
    findings.Ok(kWhat + " through the plug-in and the scanner: clean");
}

// The plug-in gave no clean verdict: the same check once more through the
// linked bridge, which says how the run ended.
void ExplainFailure(HXP_RESULT answer, const WorkFolder& folder, const ProbeFile& probe, Findings& findings) {
  tirvex::win32::FolderLock lock;
  if (!lock.Acquire(folder, kTrialFolderWaitMs)) {
    findings.Problem(kWhat + ": the plug-in answered " + ResultText(answer) +
                         ", and another host keeps the folder too busy to find out why",
                     "run the doctor again when no check is under way");
    return;
  }
  const tirvex::Text optionLine = tirvex::BuildOptionLine(tirvex::kCheckOptions, probe.path());
  const tirvex::win32::RunOutcome outcome =
      tirvex::win32::RunScanner(folder, optionLine.view(), kTrialTimeoutMs);
  // Any report there now is this run's: the run removed the old one first.
  const Reason reason = outcome.end == RunEnd::kFinished ? ReadReason(folder.report(), ReportMark()) : Reason();
  if (outcome.end == RunEnd::kFinished || outcome.end == RunEnd::kTimedOut) DeleteFileW(folder.report());
  if (outcome.end != RunEnd::kFinished) {
    findings.Problem(kWhat + " failed: " + tirvex::win32::DescribeRunEnd(outcome.end), Remedy(outcome.end));
  } else if (outcome.verdict == Verdict::kNone && reason.kind == tirvex::LineKind::kFailure) {
    // In the words hxphost check uses for the same report.
    findings.Problem(kWhat + ": no verdict: " + reason.text,
                     "correct what the scanner names there (the report lines: docs\\scanner-and-clamd.md in the release ZIP)");
  } else if (outcome.verdict == Verdict::kNone) {
    findings.Problem(kWhat + ": the scanner ran, but its report " + tirvex::kReportName + " holds no verdict",
                     "look at " + std::string(tirvex::kReportName) + ": the scanner's own line after '" +
                         std::string(tirvex::kStartMarker) + "' says why");
  } else if (outcome.verdict == Verdict::kVirus) {
    findings.Problem(kWhat + ": the scanner reports a virus in it", "check the scanner's signatures and settings");
  } else {
    findings.Problem(kWhat + ": the plug-in answered " + ResultText(answer) + ", but the scanner's report " +
                         tirvex::kReportName + " says clean",
                     PluginRemedy());
  }
}

}  // namespace

void TrialCheck(const PluginModule& plugin, Findings& findings) {
  const ProbeFile probe;
  WorkFolder folder;
  if (probe.path().empty() || !folder.Take()) {
    findings.Problem("no trial check could be made (no probe file could be written in the current directory)",
                     "run the doctor from a folder the host's user may write to");
    return;
  }
  // So that a report afterwards can only be this check's.
  DeleteFileW(folder.report());
  const HXP_RESULT answer = plugin.exports().CheckFile(probe.path().c_str(), 0);
  if (answer == RESULT_OK) {
    ConfirmClean(folder, findings);
    return;
  }
  DeleteFileW(folder.report());
  ExplainFailure(answer, folder, probe, findings);
}

}  // namespace hxphost
