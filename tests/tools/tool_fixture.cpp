#include "tests/tools/tool_fixture.h"

#include <algorithm>
#include <cwchar>
#include <fstream>
#include <sstream>

#include "common/time_budget.h"
#include "common/win32/process_launcher.h"
#include "common/win32/unique_any.h"

namespace tirvex::tools_test {
namespace {

using win32::UniqueHandle;

constexpr DWORD kRunTimeoutMs = kToolTestRunMs;
// What a tool leaves running in its job when it exits (nothing, as a rule)
// is ended after this.
constexpr DWORD kGraceMs = 2 * 1000;

bool SameName(const std::wstring& variable, const std::wstring& other) {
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
  return block + L'\0';
}

}  // namespace

std::wstring Widen(const std::string& ansi) {
  const int length = MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), wide.data(), length);
  return wide;
}

std::string ShippedScannerFolder() { return BinFolder() + "\\scanner"; }
std::string DemoScannerFolder() { return BinFolder() + "\\demoscanner"; }

Outcome RunProgram(const std::string& application, const std::string& commandLine, const std::string& folder) {
  return RunProgram(Widen(application), Widen(commandLine), folder);
}

Outcome RunProgram(const std::wstring& application, const std::wstring& commandLine, const std::string& folder,
                   const std::vector<std::wstring>& variables) {
  Outcome outcome;
  // Standard input: a pipe whose writing end stays with us, open and
  // silent, until the program has ended.
  UniqueHandle inputRead, inputWrite;
  SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
  if (!CreatePipe(inputRead.put(), inputWrite.put(), &inheritable, 0) ||
      !SetHandleInformation(inputWrite.get(), HANDLE_FLAG_INHERIT, 0)) {
    ADD_FAILURE() << "cannot make the input pipe: error " << GetLastError();
    return outcome;
  }
  win32::OutputSink sink;
  sink.context = &outcome.output;
  sink.write = [](void* context, const char* data, size_t size) {
    static_cast<std::string*>(context)->append(data, size);
  };
  std::wstring writable = commandLine;
  const std::wstring environment = variables.empty() ? std::wstring() : EnvironmentBlock(variables);
  const std::wstring wideFolder = Widen(folder);

  win32::LaunchRequest request;
  request.application = application.c_str();
  request.commandLine = writable.data();
  request.folder = wideFolder.c_str();
  request.environment = variables.empty() ? nullptr : environment.c_str();
  request.input = inputRead.get();
  request.output = &sink;
  request.timeoutMs = kRunTimeoutMs;
  request.graceMs = kGraceMs;
  const win32::LaunchOutcome launched = win32::LaunchAndWait(request);
  switch (launched.end) {
    case win32::LaunchEnd::kFinished: outcome.exitCode = launched.exitCode; break;
    case win32::LaunchEnd::kStartFailed:
      ADD_FAILURE() << "cannot start " << application << ": error " << GetLastError();
      break;
    case win32::LaunchEnd::kTimedOut:
      ADD_FAILURE() << application << " [" << commandLine << "] did not end by itself";
      outcome.exitCode = 99;
      break;
    case win32::LaunchEnd::kNotEnded:
    case win32::LaunchEnd::kWaitFailed:
      ADD_FAILURE() << application << " [" << commandLine << "]: its run could not be seen to its end";
      outcome.exitCode = 99;
      break;
  }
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
  if (HasFatalFailure()) return;
  SetInstallFolder(DemoScannerFolder());
}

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
