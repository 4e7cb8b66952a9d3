#include "bridge/win32/run_scanner.h"

#include "bridge/install_folder.h"
#include "bridge/win32/answer_file.h"
#include "bridge/win32/registry.h"
#include "bridge/win32/scan_report_file.h"
#include "common/win32/ansi_text.h"
#include "common/win32/process_launcher.h"
#include "common/win32/unique_any.h"

namespace tirvex::win32 {
namespace {

// A verdict must come from this run's report, never from one left behind.
// Removal is confirmed: a report held open with delete sharing, or on a
// medium that accepts the removal without doing it, would still be there.
bool RemoveOldReport(const WorkFolder& folder) {
  if (!DeleteFileW(folder.report())) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
  }
  if (GetFileAttributesW(folder.report()) != INVALID_FILE_ATTRIBUTES) return false;
  const DWORD error = GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// How a run ends when the install folder cannot be used; kFinished when it can.
RunEnd CheckFolder(const Text& folder) {
  switch (CheckInstallFolder(folder.view())) {
    case FolderProblem::kNone: return RunEnd::kFinished;
    // Without a folder the name would point at the root of the current
    // drive, where anybody may have put a program of that name.
    case FolderProblem::kEmpty: return RunEnd::kNotConfigured;
    case FolderProblem::kNotAbsolute: return RunEnd::kFolderNotAbsolute;
    case FolderProblem::kTooLong: return RunEnd::kScannerPathTooLong;
  }
  return RunEnd::kNotConfigured;
}

// The program's full path in the "\\?\" form, which names it as it would
// be named anyway (GetFullPathNameW applies the same rules as the system's
// own reading of the name, the scanner name's trailing blank dropped), but
// spares the start a search that Wine makes of every folder on the way for
// a name in the plain form: four round trips to its server per folder.
// Empty when the path cannot be had that way, or would be longer than a
// program's path may be; the plain form is used then.
WideText LiteralProgramPath(const WideText& program) {
  constexpr wchar_t kLiteral[] = L"\\\\?\\";
  constexpr wchar_t kLiteralUnc[] = L"\\\\?\\UNC";  // the share's "\\" becomes "UNC\"
  wchar_t full[MAX_PATH];
  const DWORD length = GetFullPathNameW(program.c_str(), MAX_PATH, full, nullptr);
  if (length < 3 || length >= MAX_PATH) return WideText();
  // No substr: its range check would link the C++ runtime's exceptions in.
  const bool drive = full[1] == L':' && full[2] == L'\\';
  const bool unc = full[0] == L'\\' && full[1] == L'\\' && full[2] != L'?' && full[2] != L'.';
  WideText literal;
  if (drive) literal.Append(kLiteral).Append(std::wstring_view(full, length));
  else if (unc) literal.Append(kLiteralUnc).Append(std::wstring_view(full + 1, length - 1));
  if (!literal.ok() || literal.size() >= MAX_PATH) return WideText();
  return literal;
}

// An exit code that is an error status (0xC0000005 and the like): the
// scanner was ended by an exception, not by its own exit.
bool IsCrash(DWORD exitCode) { return (exitCode & 0xC0000000u) == 0xC0000000u; }

// A run that ended without a verdict for a reason the plug-in knows (the
// time limit, a crash) says so at the end of its report, as a "Could not"
// line after a start line, so that whoever reads the report gets the true
// reason. The result is the same no verdict. Nothing the run started is
// left to write; a name that is no plain file (a link, a folder) is left alone.
void SayHowItEnded(const WorkFolder& folder, const char* reason, DWORD exitCode) {
  const UniqueHandle report(CreateFileW(folder.report(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  BY_HANDLE_FILE_INFORMATION info;
  if (!report || GetFileType(report.get()) != FILE_TYPE_DISK || !GetFileInformationByHandle(report.get(), &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0 ||
      info.nNumberOfLinks != 1)
    return;
  Text line(std::string_view("\r\nSweeping ended by the plug-in\r\nCould not finish: "));
  line.Append(std::string_view(reason));
  if (exitCode != 0) {
    char code[] = " (exit code 0x00000000)";
    for (int i = 0; i < 8; ++i) code[21 - i] = "0123456789ABCDEF"[(exitCode >> (4 * i)) & 0xF];
    line.Append(std::string_view(code));
  }
  line.Append(std::string_view("\r\n"));
  DWORD written = 0;
  if (line.ok()) WriteFile(report.get(), line.view().data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

RunEnd RunToEnd(const WorkFolder& folder, std::string_view optionLine, DWORD timeoutMs, const wchar_t* jobName,
                DWORD& exitCode) {
  // Counted as the system gets it, before anything is made or started: a
  // cut line would ask the scanner about a name the host never gave.
  WideText commandLine = ToWide(optionLine);  // the system wants it writable
  if (!commandLine.ok()) return RunEnd::kOutOfMemory;
  if (commandLine.size() > kMaxCommandLine) return RunEnd::kOptionLineTooLong;

  AnswerFile answers;
  if (!answers.Create()) return RunEnd::kNoAnswerFile;

  const RegistryText install = ReadRegistryString(HKEY_LOCAL_MACHINE, kInstallKeyPath, kInstallValueName);
  if (install.status == RegistryText::Status::kOutOfMemory) return RunEnd::kOutOfMemory;
  if (install.lookupFailed()) return RunEnd::kLookupFailed;
  if (const RunEnd refused = CheckFolder(install.text); refused != RunEnd::kFinished) return refused;
  if (!RemoveOldReport(folder)) return RunEnd::kOldReportStuck;

  Text program(install.text.view());
  program.Append(kScannerFileName);
  WideText application = ToWide(program.view());
  if (!program.ok() || !application.ok()) return RunEnd::kOutOfMemory;
  const WideText literal = LiteralProgramPath(application);

  LaunchRequest request;
  request.application = literal.empty() ? application.c_str() : literal.c_str();
  request.commandLine = commandLine.data();
  request.folder = folder.path();
  request.input = answers.read_handle();
  request.timeoutMs = timeoutMs;
  request.graceMs = kScannerGraceMs;
  request.jobName = jobName;
  const LaunchOutcome launched = LaunchAndWait(request);
  exitCode = launched.exitCode;
  switch (launched.end) {
    case LaunchEnd::kFinished: return RunEnd::kFinished;
    case LaunchEnd::kStartFailed: return RunEnd::kStartFailed;
    case LaunchEnd::kTimedOut: return RunEnd::kTimedOut;  // a killed scanner's report is no verdict
    case LaunchEnd::kNotEnded: return RunEnd::kLeftoversNotEnded;  // it might still write the report
    case LaunchEnd::kWaitFailed: return RunEnd::kWaitFailed;
  }
  return RunEnd::kStartFailed;
}

}  // namespace

RunOutcome RunScanner(const WorkFolder& folder, std::string_view optionLine, DWORD timeoutMs,
                      const wchar_t* jobName) {
  RunOutcome outcome;
  DWORD exitCode = 0;
  outcome.end = RunToEnd(folder, optionLine, timeoutMs, jobName, exitCode);
  if (outcome.end == RunEnd::kFinished) outcome.verdict = ReadScanReport(folder.report());
  if (outcome.end == RunEnd::kTimedOut || outcome.end == RunEnd::kWaitFailed)
    SayHowItEnded(folder, DescribeRunEnd(outcome.end), 0);
  else if (outcome.end == RunEnd::kFinished && outcome.verdict == Verdict::kNone && IsCrash(exitCode))
    SayHowItEnded(folder, "the scanner crashed", exitCode);
  return outcome;
}

const char* DescribeRunEnd(RunEnd end) {
  switch (end) {
    case RunEnd::kFinished: return "the scanner ran and its report was read";
    case RunEnd::kOptionLineTooLong: return "the file name is too long for the scanner's command line";
    case RunEnd::kNoAnswerFile: return "the answer file could not be made in the temporary folder";
    case RunEnd::kLookupFailed: return "the install folder's registry value could not be read as text";
    case RunEnd::kNotConfigured: return "no install folder is set";
    case RunEnd::kFolderNotAbsolute: return "the install folder is not an absolute path";
    case RunEnd::kScannerPathTooLong: return "the install folder is too long for the scanner's path or the files beside it";
    case RunEnd::kOldReportStuck: return "an old report could not be removed";
    case RunEnd::kStartFailed: return "the scanner could not be started";
    case RunEnd::kTimedOut: return "the scanner did not finish in time and was ended";
    case RunEnd::kLeftoversNotEnded: return "a program the scanner started could not be ended";
    case RunEnd::kWaitFailed: return "the wait for the scanner failed, and it was ended";
    case RunEnd::kOutOfMemory: return "memory ran out";
  }
  return "unknown";
}

}  // namespace tirvex::win32
