#include "run_scanner.h"

#include "answer_file.h"
#include "install_folder.h"
#include "option_line.h"
#include "registry.h"
#include "scan_report_file.h"
#include "unique_handle.h"

namespace tirvex::win32 {
namespace {

// Once TerminateProcess has been asked, the process is gone in moments; this
// only keeps a wedged system from hanging the host.
constexpr DWORD kTerminateWaitMs = 10 * 1000;

// A verdict must come from this run's report, never from one left behind.
bool RemoveOldReport() {
  if (DeleteFileA(kReportName)) return true;
  const DWORD error = GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// Runs the scanner to its end: true when it exited by itself. Everything it
// was given (answer file, process and thread handles) is released on return.
bool RunToEnd(std::string_view optionLine, DWORD timeoutMs, RunOutcome& outcome) {
  AnswerFile answers;
  if (!answers.Create(outcome.error)) {
    outcome.stopped = true;
    return false;
  }

  RegistryText folder = ReadRegistryString(HKEY_LOCAL_MACHINE, kInstallKeyPath, kInstallValueName);
  if (folder.status != RegistryText::Status::kOk) {
    outcome.stopped = true;
    outcome.error = DescribeRegistryError(folder.status, kInstallValueName);
    return false;
  }
  // Without a configured folder the name would point at the root of the
  // current drive, where anybody may have put a program of that name.
  if (folder.text.empty()) return false;
  if (!RemoveOldReport()) return false;

  Text application(folder.text.view());
  application.Append(kScannerFileName);
  Text commandLine(optionLine);  // CreateProcessA wants it writable
  if (!application.ok() || !commandLine.ok()) return false;

  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES;
  startup.wShowWindow = SW_HIDE;
  startup.hStdInput = answers.read_handle();
  PROCESS_INFORMATION started = {};
  if (!CreateProcessA(application.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                      nullptr, &startup, &started))
    return false;
  const UniqueHandle thread(started.hThread);
  const UniqueHandle process(started.hProcess);

  if (WaitForSingleObject(process.get(), timeoutMs) == WAIT_OBJECT_0) return true;
  TerminateProcess(process.get(), ERROR_TIMEOUT);
  WaitForSingleObject(process.get(), kTerminateWaitMs);
  return false;  // a killed scanner's report is no verdict
}

}  // namespace

RunOutcome RunScanner(std::string_view optionLine, DWORD timeoutMs) {
  RunOutcome outcome;
  if (RunToEnd(optionLine, timeoutMs, outcome)) outcome.result = ReadScanReport();
  return outcome;
}

}  // namespace tirvex::win32
