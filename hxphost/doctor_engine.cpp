#include "hxphost/doctor_engine.h"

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

// The scanner ends each of its "Could not" lines with the kind of the
// problem, " [KIND]"; the remedy comes from that word alone.
struct KindRemedy {
  std::string_view kind;
  std::string_view remedy;
};
constexpr KindRemedy kRemedies[] = {
    {"config", "correct mdl32cli.ini beside the scanner (see mdl32cli.ini.example); until then every check fails"},
    {"signatures", "correct signatures.txt beside the scanner; until then every check fails"},
    {"unknown-host",
     "correct the host in 'servers' of mdl32cli.ini, or make the name known to this machine (DNS, hosts file)"},
    {"refused",
     "nothing listens there: start clamd on that machine with TCPSocket (and TCPAddr) set to that port and "
     "address, or correct 'servers' in mdl32cli.ini"},
    {"unreachable",
     "the machine does not answer: make sure it is up and its address in 'servers' is right, and that no "
     "firewall drops that port"},
    {"timeout",
     "clamd took the connection but did not answer: it may still be loading its database (wait, then run the "
     "doctor again), or be stopped or overloaded (restart it)"},
    {"closed",
     "something there took the connection and closed it unanswered: make sure it is clamd, and see its log "
     "(MaxConnectionQueueLength, MaxThreads)"},
    {"not-clamd", "what listens there is not clamd: correct 'servers' in mdl32cli.ini"},
    {"no-time",
     "the servers before it used up the time: remove servers that do not answer, or lower connect_timeout"},
    {"network", "this machine's network cannot be used (see the system's message)"},
};
constexpr std::string_view kNoRemedy = "see the scanner's section of README.md";

// The remedy for the kind word that ends `line` (" [KIND]"), which is then
// taken off; a line without a known kind stays as it is.
std::string RemedyFor(std::string& line) {
  const size_t open = line.rfind(" [");
  if (open == std::string::npos || line.back() != ']') return std::string(kNoRemedy);
  const std::string_view kind = std::string_view(line).substr(open + 2, line.size() - open - 3);
  for (const KindRemedy& row : kRemedies) {
    if (row.kind != kind) continue;
    line.resize(open);
    return std::string(row.remedy);
  }
  return std::string(kNoRemedy);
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
    constexpr std::string_view kNote = "note: ";
    if (std::string_view(lines[i]).substr(0, kNote.size()) == kNote) {
      findings.push_back({true, lines[i].substr(kNote.size()), "", true});
      continue;
    }
    const bool failed = lines[i].find(tirvex::kFailureMarker) != std::string::npos;
    problem = problem || failed;
    std::string line = lines[i];
    const std::string remedy = failed ? RemedyFor(line) : "";
    findings.push_back({!failed, "the scanner says: " + line, remedy});
  }
  if (run.exitCode != 0 && !problem)
    findings.push_back({false, "the scanner's engine cannot serve ('mdl32cli --engine' exits with " +
                                   std::to_string(run.exitCode) + ")",
                        std::string(kNoRemedy)});
  return findings;
}

}  // namespace hxphost
