// A scriptable stand-in for the scanner, for tests only. It runs in the
// host's current directory and takes its orders from "scanner-script.txt"
// there: line N is what the N-th start does (the last line repeats), as words:
//   clean | virus | fail | none | byname   which report to write ("none": no
//                                          report; "byname": virus when the
//                                          command line holds "virus")
//   sleep MS                               wait before reporting
//   exit CODE                              exit code (default 0)
//   crash                                  end abruptly without a report
//   movereport FILE                        rename FILE to the report instead
//                                          of writing one (for benchmarks)
//   lockedreport                           after reporting, leave the report
//                                          held open for writing by another
//                                          process for a few seconds (its id
//                                          goes to "holder.pid"; it leaves the
//                                          job, as another program would be)
//   child MS                               start a process of its own that
//                                          lives MS milliseconds (its id goes
//                                          to "child.pid")
//   breakaway MS                           the same, started out of the job
//                                          (CREATE_BREAKAWAY_FROM_JOB), as a
//                                          program meant to outlive the run
//   worker MS                              write no report, but hand it to a
//                                          process of its own that writes it
//                                          MS milliseconds later, and exit
//                                          (its id goes to "worker.pid")
//   say WORD                               write WORD and CR LF to standard
//                                          output, at once
//   sayeach N WORD                         the same N times over, in one write
//   flood MS                               start a process out of the job
//                                          that writes to standard output
//                                          without pause for MS milliseconds
//                                          and lives that long, also once
//                                          nobody reads (its id goes to
//                                          "flood.pid")
//   probe HANDLE                           write to "probe.txt" whether the
//                                          handle value HANDLE is open here
//   alter size|time|identity|gone          change the named file (the last
//                                          quoted argument, exactly that
//                                          name) in that one way:
//                                          a byte more; its last-write time
//                                          a second later; a copy of it, with
//                                          its times, moved over it; removed
// Every start is recorded as one line of "starts.log": the command line and
// the bytes of standard input in hex, whether standard output and error are
// null, whether another instance was alive at the same time, and its id.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bridge/scanner_protocol.h"
#include "common/win32/unique_any.h"

namespace {

using tirvex::win32::UniqueHandle;
using tirvex::win32::UniqueProcessInformation;

std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : bytes) hex += {digits[c >> 4], digits[c & 15]};
  return hex.empty() ? "-" : hex;
}

std::string ReadStandardInput() {
  std::string bytes;
  char buffer[256];
  DWORD got = 0;
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &got, nullptr) && got > 0)
    bytes.append(buffer, got);
  return bytes;
}

std::vector<std::string> ReadLines(const char* path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::string ReportName(const std::string& commandLine) {
  const size_t at = commandLine.find("-p=");
  if (at == std::string::npos) return tirvex::kReportName;
  const size_t end = commandLine.find(' ', at);
  return commandLine.substr(at + 3, end == std::string::npos ? std::string::npos : end - at - 3);
}

void WriteReport(const std::string& name, const std::string& verdict, const std::string& commandLine) {
  std::string report = "Test scanner\r\nSweeping 1 file\r\n";
  if (verdict == "virus") report += ">>> Virus 'Test.Sample' found in file " + commandLine + "\r\n";
  if (verdict == "fail") report += "Could not open " + commandLine + "\r\n";
  report += "1 file swept in 0 seconds\r\n";
  std::ofstream(name, std::ios::binary) << report;
}

// The other process of "lockedreport": holds a file open for writing.
int HoldOpen(const std::string& name, const UniqueHandle& ready) {
  const UniqueHandle file(CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, 0, nullptr));
  SetEvent(ready.get());
  Sleep(3000);
  return 0;
}

void StartHolder(const std::string& reportName) {
  SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
  const UniqueHandle ready(CreateEventA(&inheritable, TRUE, FALSE, nullptr));
  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string commandLine = "--hold " + std::to_string(reinterpret_cast<uintptr_t>(ready.get())) + " " + reportName;
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  UniqueProcessInformation started;
  if (CreateProcessA(self, commandLine.data(), nullptr, nullptr, TRUE, CREATE_BREAKAWAY_FROM_JOB, nullptr, nullptr,
                     &startup, started.put())) {
    std::ofstream("holder.pid") << started.process_id();
    WaitForSingleObject(ready.get(), 10000);
  }
}

// "child", "breakaway" and "worker": a process of the scanner's own, its
// id in `pidFile`.
void StartOwn(std::string commandLine, DWORD flags, const char* pidFile) {
  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  UniqueProcessInformation started;
  if (CreateProcessA(self, commandLine.data(), nullptr, nullptr, FALSE, flags, nullptr, nullptr, &startup,
                     started.put()))
    std::ofstream(pidFile) << started.process_id();
}

// "flood": a process out of the job with our standard output.
void StartFlood(DWORD ms) {
  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string commandLine = "--flood " + std::to_string(ms);
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  UniqueProcessInformation started;
  if (CreateProcessA(self, commandLine.data(), nullptr, nullptr, TRUE, CREATE_BREAKAWAY_FROM_JOB, nullptr, nullptr,
                     &startup, started.put()))
    std::ofstream("flood.pid") << started.process_id();
}

int Flood(DWORD ms) {
  const std::string block(4096, 'x');
  const ULONGLONG end = GetTickCount64() + ms;
  DWORD written = 0;
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  while (GetTickCount64() < end &&
         WriteFile(output, block.data(), static_cast<DWORD>(block.size()), &written, nullptr)) {
  }
  // Lives on for its whole time even once the reader has gone, as a program
  // that ignores a broken pipe would: whether it still runs then says only
  // whether the launcher waited for it, never how soon it saw the pipe close.
  while (GetTickCount64() < end) Sleep(50);
  return 0;
}

// The file the command line names: its last argument, in quotes.
std::string NamedFile(const std::string& commandLine) {
  const size_t end = commandLine.rfind('"');
  const size_t begin = end == std::string::npos || end == 0 ? std::string::npos : commandLine.rfind('"', end - 1);
  return begin == std::string::npos ? std::string() : commandLine.substr(begin + 1, end - begin - 1);
}

bool CopyTimes(const std::string& from, const std::string& to) {
  const UniqueHandle source(CreateFileA(from.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, OPEN_EXISTING, 0, nullptr));
  const UniqueHandle target(CreateFileA(to.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, OPEN_EXISTING, 0, nullptr));
  FILETIME created, accessed, written;
  return GetFileTime(source.get(), &created, &accessed, &written) &&
         SetFileTime(target.get(), &created, &accessed, &written);
}

// A name ending in a dot or a blank names exactly that file, as a real
// scanner opens it ("trail." is not "trail"): the "\\?\" form keeps it.
std::string ExactName(const std::string& name) {
  if (name.empty() || (name.back() != '.' && name.back() != ' ') || name.find_first_of("\\/:") != std::string::npos)
    return name;
  char folder[MAX_PATH];
  const DWORD length = GetCurrentDirectoryA(MAX_PATH, folder);
  return "\\\\?\\" + std::string(folder, length) + "\\" + name;
}

void Alter(const std::string& given, const std::string& how) {
  const std::string name = ExactName(given);
  if (how == "size") {
    std::ofstream(name, std::ios::binary | std::ios::app) << 'x';
  } else if (how == "time") {
    const UniqueHandle file(CreateFileA(name.c_str(), FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
    FILETIME written;
    if (!GetFileTime(file.get(), nullptr, nullptr, &written)) return;
    ULARGE_INTEGER later = {{written.dwLowDateTime, written.dwHighDateTime}};
    later.QuadPart += 10000000;  // one second
    written = {later.LowPart, later.HighPart};
    SetFileTime(file.get(), nullptr, nullptr, &written);
  } else if (how == "identity") {
    // Made while the original still exists, so that it cannot get its number.
    const std::string copy = name + ".copy";
    if (CopyFileA(name.c_str(), copy.c_str(), FALSE) && CopyTimes(name, copy))
      MoveFileExA(copy.c_str(), name.c_str(), MOVEFILE_REPLACE_EXISTING);
  } else if (how == "gone") {
    DeleteFileA(name.c_str());
  }
}

}  // namespace

int main() {
  const std::string commandLine = GetCommandLineA();
  if (commandLine.rfind("--hold ", 0) == 0) {
    std::istringstream words(commandLine.substr(7));
    uintptr_t ready = 0;
    std::string name;
    words >> ready >> name;
    return HoldOpen(name, UniqueHandle(reinterpret_cast<HANDLE>(ready)));
  }
  if (commandLine.rfind("--flood ", 0) == 0) return Flood(std::stoul(commandLine.substr(8)));
  if (commandLine.rfind("--live ", 0) == 0) {
    Sleep(std::stoul(commandLine.substr(7)));
    return 0;
  }
  if (commandLine.rfind("--work ", 0) == 0) {
    // "--work MS VERDICT REPORT" and the front end's command line.
    std::istringstream words(commandLine.substr(7));
    DWORD ms = 0;
    std::string verdict, report;
    words >> ms >> verdict >> report;
    std::string theirs;
    std::getline(words >> std::ws, theirs);
    Sleep(ms);
    WriteReport(report, verdict, theirs);
    return 0;
  }
  const UniqueHandle alive(CreateMutexA(nullptr, FALSE, "tirvex-test-scanner-alive"));
  const bool overlap = WaitForSingleObject(alive.get(), 0) == WAIT_TIMEOUT;

  const std::string input = ReadStandardInput();
  const bool outNull = GetStdHandle(STD_OUTPUT_HANDLE) == nullptr;
  const bool errNull = GetStdHandle(STD_ERROR_HANDLE) == nullptr;
  const size_t startIndex = ReadLines("starts.log").size();
  {
    std::ofstream log("starts.log", std::ios::binary | std::ios::app);
    log << Hex(commandLine) << ' ' << Hex(input) << ' ' << outNull << ' ' << errNull << ' ' << overlap
        << ' ' << GetCurrentProcessId() << "\n";
  }

  const std::vector<std::string> script = ReadLines("scanner-script.txt");
  std::istringstream words(script.empty() ? "clean" : script[std::min(startIndex, script.size() - 1)]);
  std::string verdict = "clean";
  int exitCode = 0;
  bool lockReport = false;
  bool worker = false;
  DWORD workerMs = 0;
  std::string moveFrom;
  for (std::string word; words >> word;) {
    if (word == "sleep") {
      DWORD ms = 0;
      words >> ms;
      Sleep(ms);
    } else if (word == "exit") {
      words >> exitCode;
    } else if (word == "crash") {
      TerminateProcess(GetCurrentProcess(), 0xC0000005);
    } else if (word == "movereport") {
      words >> moveFrom;
      verdict = "none";
    } else if (word == "child" || word == "breakaway") {
      DWORD ms = 0;
      words >> ms;
      StartOwn("--live " + std::to_string(ms), word == "child" ? 0 : CREATE_BREAKAWAY_FROM_JOB, "child.pid");
    } else if (word == "worker") {
      words >> workerMs;
      worker = true;
    } else if (word == "probe") {
      uintptr_t value = 0;
      words >> value;
      DWORD flags = 0;
      const bool open = GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags) != FALSE;
      std::ofstream("probe.txt") << (open ? "open" : "closed");
    } else if (word == "alter") {
      std::string how;
      words >> how;
      Alter(NamedFile(commandLine), how);
    } else if (word == "say" || word == "sayeach") {
      size_t count = 1;
      if (word == "sayeach") words >> count;
      std::string text;
      words >> text;
      text += "\r\n";
      std::string all;
      for (size_t i = 0; i < count; ++i) all += text;
      DWORD written = 0;
      WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), all.data(), static_cast<DWORD>(all.size()), &written, nullptr);
    } else if (word == "flood") {
      DWORD ms = 0;
      words >> ms;
      StartFlood(ms);
    } else if (word == "lockedreport") {
      lockReport = true;
    } else if (word == "byname") {
      verdict = commandLine.find("virus") != std::string::npos ? "virus" : "clean";
    } else {
      verdict = word;
    }
  }
  if (worker)
    StartOwn("--work " + std::to_string(workerMs) + " " + verdict + " " + ReportName(commandLine) + " " + commandLine,
             0, "worker.pid");
  else if (verdict != "none")
    WriteReport(ReportName(commandLine), verdict, commandLine);
  if (!moveFrom.empty())
    MoveFileExA(moveFrom.c_str(), ReportName(commandLine).c_str(), MOVEFILE_REPLACE_EXISTING);
  if (lockReport) StartHolder(ReportName(commandLine));
  ReleaseMutex(alive.get());
  return exitCode;
}
