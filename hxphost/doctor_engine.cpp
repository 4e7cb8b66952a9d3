#include "hxphost/doctor_engine.h"
#include "hxphost/doctor_farm.h"

#include <windows.h>

#include <sstream>
#include <string_view>

#include "bridge/scanner_protocol.h"
#include "common/win32/unique_any.h"
#include "common/win32/system_message.h"

namespace hxphost {
namespace {

using tirvex::win32::UniqueHandle;

// The scanner asks each clamd server for its version, and waits for each
// at most its connect time and ten seconds more.
constexpr DWORD kTimeLimitMs = 60 * 1000;
constexpr size_t kOutputLimit = 64 * 1024;

struct EngineRun {
  bool started = false;
  bool finished = false;
  DWORD exitCode = 0;
  std::string output;  // standard output and error
  std::string error;   // why it could not be started
};

EngineRun RunEngineOption(const std::string& scanner) {
  EngineRun run;
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE read = nullptr, write = nullptr;
  if (!CreatePipe(&read, &write, &inherit, 0)) {
    run.error = tirvex::tools::DescribeError(GetLastError());
    return run;
  }
  const UniqueHandle output(read);
  UniqueHandle outputWrite(write);
  SetHandleInformation(output.get(), HANDLE_FLAG_INHERIT, 0);
  const UniqueHandle input(CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                       OPEN_EXISTING, 0, nullptr));
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  startup.hStdInput = input.get();
  startup.hStdOutput = outputWrite.get();
  startup.hStdError = outputWrite.get();
  tirvex::win32::UniqueProcessInformation started;
  std::string commandLine = std::string(tirvex::kScannerProgram) + " --engine";
  if (!CreateProcessA(scanner.c_str(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                      nullptr, &startup, started.put())) {
    run.error = tirvex::tools::DescribeError(GetLastError());
    return run;
  }
  run.started = true;
  outputWrite.reset();

  // Read as it comes, so that a full pipe never stops the scanner, until it ends or its time is up.
  const ULONGLONG deadline = GetTickCount64() + kTimeLimitMs;
  for (;;) {
    const bool ended = WaitForSingleObject(started.process(), 0) == WAIT_OBJECT_0;
    DWORD available = 0;
    while (PeekNamedPipe(output.get(), nullptr, 0, nullptr, &available, nullptr) && available > 0) {
      char buffer[4096];
      DWORD got = 0;
      if (!ReadFile(output.get(), buffer, sizeof buffer, &got, nullptr) || got == 0) break;
      if (run.output.size() < kOutputLimit) run.output.append(buffer, got);
    }
    if (ended) break;
    if (GetTickCount64() >= deadline) {
      TerminateProcess(started.process(), 1);
      WaitForSingleObject(started.process(), 5000);
      return run;
    }
    Sleep(10);
  }
  run.finished = true;
  GetExitCodeProcess(started.process(), &run.exitCode);
  return run;
}

std::string RemedyFor(const std::string& line) {
  if (line.find("mdl32cli.ini") != std::string::npos)
    return "correct mdl32cli.ini beside the scanner (see mdl32cli.ini.example); until then every check fails";
  if (line.find("signature list") != std::string::npos)
    return "correct signatures.txt beside the scanner; until then every check fails";
  if (line.find("clamd") != std::string::npos)
    return "start clamd there (TCPSocket, TCPAddr) or correct 'servers' in mdl32cli.ini";
  return "see the scanner's section of README.md";
}

}  // namespace

std::vector<EngineFinding> ScannerEngineFindings(const std::string& installFolder) {
  std::vector<EngineFinding> findings;
  if (installFolder.empty()) return findings;
  const std::string scanner = installFolder + "\\" + std::string(tirvex::kScannerProgram);
  const DWORD attributes = GetFileAttributesA(scanner.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return findings;

  const EngineRun run = RunEngineOption(scanner);
  if (!run.started) {
    findings.push_back({false, "the scanner cannot be started (" + run.error + ")",
                        "make sure " + std::string(tirvex::kScannerProgram) +
                            " is a program the host's user may run"});
    return findings;
  }
  if (!run.finished) {
    findings.push_back({false, "the scanner did not say which engine it uses within " +
                                   std::to_string(kTimeLimitMs / 1000) + " s ('mdl32cli --engine')",
                        "check the servers in mdl32cli.ini; every check may be as slow"});
    return findings;
  }
  // A scanner that does not know the option takes it for a file to check:
  // it reports a sweep, or nothing at all.
  std::vector<std::string> lines;
  std::istringstream text(run.output);
  bool swept = false;
  for (std::string line; std::getline(text, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find(tirvex::kStartMarker) != std::string::npos) swept = true;
    if (!line.empty()) lines.push_back(line);
  }
  if (swept || lines.size() <= 1) {
    findings.push_back({true, "the scanner does not report its engine", ""});
    return findings;
  }
  bool problem = false;
  for (size_t i = 1; i < lines.size(); ++i) {  // after the banner
    EngineFinding farm;
    if (FarmFinding(lines[i], farm)) {
      findings.push_back(farm);
      continue;
    }
    constexpr std::string_view kNote = "note: ";
    if (std::string_view(lines[i]).substr(0, kNote.size()) == kNote) {
      findings.push_back({true, lines[i].substr(kNote.size()), "", true});
      continue;
    }
    const bool failed = lines[i].find(tirvex::kFailureMarker) != std::string::npos;
    problem = problem || failed;
    findings.push_back({!failed, "the scanner says: " + lines[i], failed ? RemedyFor(lines[i]) : ""});
  }
  if (run.exitCode != 0 && !problem)
    findings.push_back({false, "the scanner's engine cannot serve ('mdl32cli --engine' exits with " +
                                   std::to_string(run.exitCode) + ")",
                        "see the scanner's section of README.md"});
  return findings;
}

}  // namespace hxphost
