/*
 * Starts a program with its input and output on pipes, waits for it under a time limit and returns
 * its exit code with everything it printed. Narrow strings are widened first, so both forms of the
 * call end in the same wide one. The fixture runs programs in its work folder through that path,
 * and the text helpers prepare expected lines and split output for comparison.
 */
#include "tests/tools/tool_fixture.h"

#include <algorithm>
#include <cwchar>
#include <fstream>
#include <sstream>
#include <thread>

#include "common/time_budget.h"
#include "common/win32/unique_any.h"

namespace tirvex::tools_test {
namespace {

using win32::UniqueHandle;
using win32::UniqueProcessInformation;

constexpr DWORD kRunTimeoutMs = kToolTestRunMs;

// A pipe whose end `keep` stays with us, not inherited by the child.
void MakePipe(UniqueHandle& read, UniqueHandle& write, bool keepRead) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  ASSERT_TRUE(CreatePipe(read.put(), write.put(), &inherit, 0));
  // CreatePipe made both ends inheritable, and the child gets every inheritable handle. A copy of
  // our input end in the child would keep its own input from ever ending.
  SetHandleInformation((keepRead ? read : write).get(), HANDLE_FLAG_INHERIT, 0);
}

bool SameName(const std::wstring& variable, const std::wstring& other) {
  // The search starts at 1 because Windows keeps entries such as "=C:=C:\dir", whose name itself
  // begins with '='. For "Path=x" against "PATH=y" end is 4, both have '=' there, and the four
  // letters match without regard to case.
  const size_t end = variable.find(L'=', 1);
  return end != std::wstring::npos && other.size() > end && other[end] == L'=' &&
         CompareStringOrdinal(variable.c_str(), static_cast<int>(end), other.c_str(), static_cast<int>(end), TRUE) ==
             CSTR_EQUAL;
}

// Our environment with `variables` put in, as a block for CreateProcessW.
std::wstring EnvironmentBlock(const std::vector<std::wstring>& variables) {
  std::wstring block;
  wchar_t* const ours = GetEnvironmentStringsW();
  for (const wchar_t* entry = ours; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
    const std::wstring variable = entry;
    if (std::none_of(variables.begin(), variables.end(),
                     [&](const std::wstring& set) { return SameName(set, variable); }))
      block += variable + L'\0';
  }
  FreeEnvironmentStringsW(ours);
  for (const std::wstring& variable : variables) block += variable + L'\0';
  // Each entry ends in a null; one more null ends the block.
  return block + L'\0';
}

}  // namespace

std::wstring Widen(const std::string& ansi) {
  // The first call only counts. The length is passed explicitly, so no terminator is counted and
  // empty text gives an empty string.
  const int length = MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), wide.data(), length);
  return wide;
}

std::string ScannerFolder() { return BinFolder() + "\\scanner"; }

Outcome RunProgram(const std::string& application, const std::string& commandLine, const std::string& folder) {
  return RunProgram(Widen(application), Widen(commandLine), folder);
}

Outcome RunProgram(const std::wstring& application, const std::wstring& commandLine, const std::string& folder,
                   const std::vector<std::wstring>& variables) {
  Outcome outcome;
  UniqueHandle inputRead, inputWrite, outputRead, outputWrite;
  MakePipe(inputRead, inputWrite, false);
  MakePipe(outputRead, outputWrite, true);

  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = inputRead.get();
  startup.hStdOutput = outputWrite.get();
  startup.hStdError = outputWrite.get();
  UniqueProcessInformation started;
  // CreateProcessW may write into the command line, so it gets a copy.
  std::wstring writable = commandLine;
  std::wstring environment = variables.empty() ? std::wstring() : EnvironmentBlock(variables);
  if (!CreateProcessW(application.c_str(), writable.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                      variables.empty() ? nullptr : environment.data(), Widen(folder).c_str(), &startup,
                      started.put())) {
    ADD_FAILURE() << "cannot start " << application << ": error " << GetLastError();
    return outcome;
  }
  const HANDLE process = started.process();
  inputRead.reset();
  // Our copy of the write end must go, or the reader would never see the end of the output.
  outputWrite.reset();

  // Output is drained during the wait; otherwise a child that fills the pipe would block until the
  // time limit.
  std::thread reader([&] {
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(outputRead.get(), buffer, sizeof buffer, &got, nullptr) && got > 0)
      outcome.output.append(buffer, got);
  });
  if (WaitForSingleObject(process, kRunTimeoutMs) != WAIT_OBJECT_0) {
    ADD_FAILURE() << application << " [" << commandLine << "] did not end by itself";
    TerminateProcess(process, 99);
    // Termination is asynchronous; after this wait the exit code read below is final, here 99.
    WaitForSingleObject(process, INFINITE);
  }
  // Held open until now, so a child that reads its input waits and runs into the time limit
  // instead of seeing an end of file.
  inputWrite.reset();
  reader.join();
  GetExitCodeProcess(process, &outcome.exitCode);
  return outcome;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

void ToolTest::SetUp() {
  WorkFolderTest::SetUp();
  // A fatal failure in the base only returns from the base's own SetUp.
  if (HasFatalFailure()) return;
  SetInstallFolder(ScannerFolder());
}

// The search resumes behind the inserted path, so a marker inside the path itself is not replaced
// again.
std::string ToolTest::InWork(std::string text) const {
  for (size_t at = text.find("%WORK%"); at != std::string::npos; at = text.find("%WORK%", at + work_.size()))
    text.replace(at, 6, work_);
  return text;
}

Outcome ToolTest::Host(const std::string& arguments) const {
  return RunProgram(BinFolder() + "\\hxphost.exe", "hxphost.exe " + arguments, work_);
}

Outcome ToolTest::Host(const std::wstring& arguments, const std::vector<std::wstring>& variables) const {
  return RunProgram(Widen(BinFolder() + "\\hxphost.exe"), L"hxphost.exe " + arguments, work_, variables);
}

}  // namespace tirvex::tools_test
