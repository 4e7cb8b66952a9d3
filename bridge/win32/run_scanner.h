// One run of the external scanner for one option line.
#pragma once

#include <windows.h>

#include <string_view>

#include "bridge/verdict.h"
#include "common/time_budget.h"
#include "bridge/win32/work_folder.h"

namespace tirvex::win32 {

inline constexpr DWORD kScannerTimeoutMs = kScannerLimitMs;
// After the scanner has exited, how long the programs it started in its job
// may take to end, within the time limit. A worker that hands the report in
// needs a process start and its own work: tens of milliseconds under Wine.
inline constexpr DWORD kScannerGraceMs = 2 * 1000;

// How a run ended. Only kFinished carries the report's verdict; every other
// end is no verdict.
enum class RunEnd {
  kFinished,          // the scanner and all it started have ended, and its report was read
  kOptionLineTooLong, // the option line is longer than a command line the system takes whole
  kNoAnswerFile,      // the answer file could not be made, written or reopened
  kLookupFailed,      // the install folder's value could not be read as text
  kNotConfigured,     // no install folder is set
  kFolderNotAbsolute, // the install folder would be resolved against the current directory or drive
  kScannerPathTooLong,// the install folder leaves no room for the scanner's path or its files
  kOldReportStuck,    // an earlier report could not be removed
  kStartFailed,       // the scanner program could not be started
  kTimedOut,          // the scanner was still running at the time limit and was ended
  kLeftoversNotEnded, // a program the scanner started could not be ended
  kOutOfMemory,
};

struct RunOutcome {
  RunEnd end = RunEnd::kOutOfMemory;
  Verdict verdict = Verdict::kNone;  // the report's, with kFinished
};

// Starts the scanner hidden in `folder`, with `optionLine` as its whole
// command line and the answer file as its standard input, waits for it (at
// most `timeoutMs`; a scanner still running then is ended with all it
// started), gives what it left running in its job kScannerGraceMs to end and
// ends the rest, and only then gives the verdict of the report there.
RunOutcome RunScanner(const WorkFolder& folder, std::string_view optionLine,
                      DWORD timeoutMs = kScannerTimeoutMs);

// What a run's end means, for people ("the scanner could not be started").
const char* DescribeRunEnd(RunEnd end);

}  // namespace tirvex::win32
