// The Win32 layer below the entry points: registry lookup, answer file
// failures, the time limit of a run, and the launcher's output pipe.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "plugin/file_check.h"
#include "bridge/option_line.h"
#include "bridge/scanner_protocol.h"
#include "bridge/win32/registry.h"
#include "bridge/win32/run_scanner.h"
#include "bridge/win32/scan_report_file.h"
#include "common/win32/ansi_text.h"
#include "common/win32/process_launcher.h"
#include "common/win32/unique_any.h"
#include "tests/windows/scanner_fixture.h"

namespace tirvex::testing {
namespace {

using tirvex::win32::ReadRegistryString;

win32::RegistryText ReadInstallText() {
  return ReadRegistryString(HKEY_LOCAL_MACHINE, kInstallKeyPath, kInstallValueName);
}

std::string ReadInstallValue() {
  const win32::RegistryText value = ReadInstallText();
  EXPECT_FALSE(value.lookupFailed());
  return std::string(value.text.view());
}

std::string LookupError() {
  return std::string(win32::DescribeRegistryError(ReadInstallText().status, kInstallValueName).view());
}

win32::RunOutcome RunCheck(DWORD timeoutMs = win32::kScannerTimeoutMs) {
  win32::WorkFolder folder;
  EXPECT_TRUE(folder.Take());
  return win32::RunScanner(folder, BuildOptionLine(kCheckOptions, "sample.bin").view(), timeoutMs);
}

// The registry tests change only the install value, which the base fixture
// puts back.
class ReadRegistryStringTest : public WorkFolderTest {};

// Data stored under a type, and the text the lookup gives for it.
struct StoredValue {
  const char* name;
  DWORD type;
  std::string data;
  std::string expected;
};
void PrintTo(const StoredValue& c, std::ostream* out) { *out << c.name; }  // the case name in messages

class StoredValueTest : public ReadRegistryStringTest, public ::testing::WithParamInterface<StoredValue> {};

TEST_P(StoredValueTest, GivesTheTextExactlyAsStored) {
  SetInstallValue(GetParam().type, GetParam().data);
  EXPECT_EQ(ReadInstallValue(), GetParam().expected);
}

const std::string kNul(1, '\0');

INSTANTIATE_TEST_SUITE_P(
    ReadRegistryString, StoredValueTest,
    ::testing::Values(StoredValue{"REG_SZ", REG_SZ, "C:\\Scanner" + kNul, "C:\\Scanner"},
                      StoredValue{"trailing_backslash", REG_SZ, "C:\\Scanner\\" + kNul, "C:\\Scanner\\"},
                      StoredValue{"blanks_around", REG_SZ, "  C:\\Blanks  " + kNul, "  C:\\Blanks  "},
                      StoredValue{"REG_EXPAND_SZ_unexpanded", REG_EXPAND_SZ, "%ProgramFiles%\\Scanner" + kNul,
                                  "%ProgramFiles%\\Scanner"},
                      StoredValue{"text_after_a_NUL", REG_SZ, "C:\\A" + kNul + "B" + kNul, "C:\\A"},
                      StoredValue{"without_NUL", REG_SZ, "C:\\NoNul", "C:\\NoNul"},
                      StoredValue{"empty_REG_BINARY", REG_BINARY, "", ""},
                      StoredValue{"empty_REG_DWORD", REG_DWORD, "", ""}),
    [](const ::testing::TestParamInfo<StoredValue>& info) { return std::string(info.param.name); });

TEST_F(ReadRegistryStringTest, ErrorsAndAbsence) {
  SetInstallValue(REG_DWORD, std::string("\x2A\0\0\0", 4));
  EXPECT_EQ(LookupError(), "Invalid data type for 'Path'");
  EXPECT_EQ(std::string(win32::DescribeRegistryError(win32::RegistryText::Status::kReadFailed, kInstallValueName).view()),
            "Failed to get data for 'Path'");
  SetInstallValue(REG_MULTI_SZ, std::string("a\0b\0\0", 5));
  EXPECT_EQ(LookupError(), "Invalid data type for 'Path'");
  using Status = win32::RegistryText::Status;
  DeleteInstallValue();
  EXPECT_EQ(ReadInstallValue(), "");
  EXPECT_EQ(ReadInstallText().status, Status::kNoValue);
  DeleteInstallKey();
  EXPECT_EQ(ReadInstallValue(), "");
  EXPECT_EQ(ReadInstallText().status, Status::kNoKey);
  win32::UniqueHkey key;
  EXPECT_NE(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kInstallKeyPath, 0, KEY_READ, key.put()), ERROR_SUCCESS)
      << "the lookup must never create the key";
}

// A key the system will not open is no missing key: the status says why, with
// the system's code, and the plug-in still takes it for nothing configured.
// (Wine keeps no access lists on keys, so kAccessDenied is not shown here.)
TEST_F(ReadRegistryStringTest, SaysWhyAKeyCannotBeOpened) {
  using Status = win32::RegistryText::Status;
  const win32::RegistryText noRoot =
      ReadRegistryString(reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x1234)), kInstallKeyPath, kInstallValueName);
  EXPECT_EQ(noRoot.status, Status::kFailed);
  EXPECT_EQ(noRoot.error, ERROR_INVALID_HANDLE);
  EXPECT_FALSE(noRoot.lookupFailed());
  EXPECT_EQ(std::string(noRoot.text.view()), "");
}

class RunScannerTest : public ScriptedScannerTest {};

TEST_F(RunScannerTest, AScannerPastTheLimitIsEndedAndFails) {
  Script({"sleep 60000 clean"});
  const DWORD before = GetTickCount();
  const win32::RunOutcome outcome = RunCheck(1000);
  EXPECT_EQ(outcome.verdict, Verdict::kNone);
  EXPECT_EQ(outcome.end, win32::RunEnd::kTimedOut);
  EXPECT_LT(GetTickCount() - before, 20000u);

  ASSERT_EQ(Starts().size(), 1u);
  const win32::UniqueHandle process(OpenProcess(SYNCHRONIZE, FALSE, Starts()[0].processId));
  if (process) {  // the id may already be gone, which is as good
    EXPECT_EQ(WaitForSingleObject(process.get(), 0), WAIT_OBJECT_0) << "the scanner is still running";
  }
  // The report says why, for whoever reads it; it stays no verdict.
  EXPECT_EQ(ReadFileBytes(kReportName), "\r\nSweeping ended by the plug-in\r\n"
                                        "Could not finish: the scanner did not finish in time and was ended\r\n");
  EXPECT_EQ(win32::ReadScanReport(L"tirvex.log"), Verdict::kNone);
}

TEST_F(RunScannerTest, AnswerFileThatCannotBeCreatedStopsTheRun) {
  char saved[MAX_PATH];
  const DWORD length = GetEnvironmentVariableA("TMP", saved, MAX_PATH);
  SetEnvironmentVariableA("TMP", (work_ + "\\no such folder").c_str());
  const win32::RunOutcome outcome = RunCheck();
  SetEnvironmentVariableA("TMP", length ? saved : nullptr);
  EXPECT_EQ(outcome.end, win32::RunEnd::kNoAnswerFile);
  EXPECT_TRUE(EndsTheCure(outcome.end));
  EXPECT_TRUE(Starts().empty());
}

TEST_F(RunScannerTest, LookupErrorStopsTheRunBeforeTheStart) {
  SetInstallValue(REG_DWORD, std::string("\x01\0\0\0", 4));
  const win32::RunOutcome outcome = RunCheck();
  EXPECT_EQ(outcome.end, win32::RunEnd::kLookupFailed);
  EXPECT_TRUE(EndsTheCure(outcome.end));
  EXPECT_EQ(outcome.verdict, Verdict::kNone);
  EXPECT_TRUE(Starts().empty());
}

// The test scanner started as the host tool starts a program whose output
// it wants, its output gathered in `output`.
win32::LaunchOutcome LaunchForOutput(DWORD timeoutMs, std::string& output) {
  WideText application = win32::ToWide(TestScannerFolder() + "\\" + ScannerProgramName());
  WideText commandLine = win32::ToWide("mdl32cli.exe --engine");
  win32::OutputSink sink;
  sink.context = &output;
  sink.write = [](void* context, const char* data, size_t size) {
    static_cast<std::string*>(context)->append(data, size);
  };
  win32::LaunchRequest request;
  request.application = application.c_str();
  request.commandLine = commandLine.data();
  request.output = &sink;
  request.timeoutMs = timeoutMs;
  return win32::LaunchAndWait(request);
}

// What it wrote arrives, also when its time ran out.
TEST_F(RunScannerTest, TheLauncherKeepsTheOutputItGotAtTheLimit) {
  const struct {
    const char* script;
    DWORD timeoutMs;
    win32::LaunchEnd end;
    DWORD exitCode;
  } cases[] = {
      {"say first say second exit 3", 60000, win32::LaunchEnd::kFinished, 3},
      {"say first say second sleep 60000", 1000, win32::LaunchEnd::kTimedOut, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    Script({c.script});
    DeleteFileA("starts.log");
    std::string output;
    const win32::LaunchOutcome outcome = LaunchForOutput(c.timeoutMs, output);
    EXPECT_EQ(outcome.end, c.end);
    EXPECT_EQ(outcome.exitCode, c.exitCode);
    EXPECT_EQ(output, "first\r\nsecond\r\n");
    ASSERT_EQ(Starts().size(), 1u);
    EXPECT_FALSE(Starts()[0].outputNull);
    EXPECT_EQ(Starts()[0].input, "") << "no standard input was given";
  }
}

// A program out of the job that keeps writing to the output after the run
// has ended holds nobody: what is taken after the end is bounded. The flood
// outlives the run's limit, so a launcher that waited for it would end the
// run as timed out, however slow the machine.
TEST_F(RunScannerTest, OutputAfterTheEndIsTakenOnlyUpToABound) {
  Script({"flood 120000 sleep 300 say done"});
  std::string output;
  const win32::LaunchOutcome outcome = LaunchForOutput(60000, output);
  ASSERT_TRUE(FileExists("flood.pid"));
  const DWORD flood = std::stoul(ReadFileBytes("flood.pid"));
  const win32::UniqueHandle process(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, flood));
  const bool stillWriting = process && WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT;
  if (process) TerminateProcess(process.get(), 0);
  EXPECT_EQ(outcome.end, win32::LaunchEnd::kFinished);
  EXPECT_TRUE(stillWriting) << "the launcher waited for the flood to end";
  EXPECT_NE(output.find("done\r\n"), std::string::npos);
  EXPECT_LT(output.size(), 16u << 20) << "taken on for as long as it came";
}

}  // namespace
}  // namespace tirvex::testing
