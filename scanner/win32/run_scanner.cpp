#include "run_scanner.h"

#include <vector>

#include "answer_file.h"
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

// Runs the scanner to its end. True when it exited by itself; everything it
// was given (answer file, process and thread handles) is released on return.
bool RunToEnd(const std::string& optionLine, DWORD timeoutMs) {
  AnswerFile answers;

  const std::string folder = ReadRegistryString(HKEY_LOCAL_MACHINE, kInstallKeyPath, kInstallValueName);
  // Without a configured folder the name would point at the root of the
  // current drive, where anybody may have put a program of that name.
  if (folder.empty()) return false;
  if (!RemoveOldReport()) return false;

  const std::string application = folder + kScannerFileName;
  std::vector<char> commandLine(optionLine.begin(), optionLine.end());
  commandLine.push_back('\0');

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

HXP_RESULT RunScanner(const std::string& optionLine, DWORD timeoutMs) {
  if (!RunToEnd(optionLine, timeoutMs)) return RESULT_FAILED;
  return ReadScanReport();
}

}  // namespace tirvex::win32
