// The Win32 layer below the entry points: registry lookup, answer file
// failures and the time limit of a run.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "plugin/file_check.h"
#include "scanner/option_line.h"
#include "scanner/win32/registry.h"
#include "scanner/win32/run_scanner.h"
#include "tests/windows/scanner_fixture.h"

namespace tirvex::testing {
namespace {

using tirvex::win32::ReadRegistryString;

std::string ReadInstallValue() {
  const win32::RegistryText value = ReadRegistryString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tirvex\\Mirdel95", "Path");
  EXPECT_FALSE(value.failed());
  return std::string(value.text.view());
}

std::string LookupError() {
  const win32::RegistryText value = ReadRegistryString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tirvex\\Mirdel95", "Path");
  return std::string(win32::DescribeRegistryError(value.status, "Path").view());
}

win32::RunOutcome RunCheck(DWORD timeoutMs = win32::kScannerTimeoutMs) {
  win32::WorkFolder folder;
  EXPECT_TRUE(folder.Take());
  return win32::RunScanner(folder, BuildOptionLine(kCheckOptions, "sample.bin").view(), timeoutMs);
}

TEST(ReadRegistryString, GivesTheTextExactlyAsStored) {
  const struct {
    DWORD type;
    std::string data;
    std::string expected;
  } cases[] = {
      {REG_SZ, std::string("C:\\Scanner") + '\0', "C:\\Scanner"},
      {REG_SZ, std::string("C:\\Scanner\\") + '\0', "C:\\Scanner\\"},
      {REG_SZ, std::string("  C:\\Blanks  ") + '\0', "  C:\\Blanks  "},
      {REG_EXPAND_SZ, std::string("%ProgramFiles%\\Scanner") + '\0', "%ProgramFiles%\\Scanner"},
      {REG_SZ, std::string("C:\\A") + '\0' + "B" + '\0', "C:\\A"},
      {REG_SZ, "C:\\NoNul", "C:\\NoNul"},
      {REG_BINARY, "", ""},
      {REG_DWORD, "", ""},
  };
  for (const auto& c : cases) {
    SetInstallValue(c.type, c.data);
    EXPECT_EQ(ReadInstallValue(), c.expected);
  }
}

TEST(ReadRegistryString, ErrorsAndAbsence) {
  SetInstallValue(REG_DWORD, std::string("\x2A\0\0\0", 4));
  EXPECT_EQ(LookupError(), "Invalid data type for 'Path'");
  EXPECT_EQ(std::string(win32::DescribeRegistryError(win32::RegistryText::Status::kReadFailed, "Path").view()),
            "Failed to get data for 'Path'");
  SetInstallValue(REG_MULTI_SZ, std::string("a\0b\0\0", 5));
  EXPECT_EQ(LookupError(), "Invalid data type for 'Path'");
  using Status = win32::RegistryText::Status;
  DeleteInstallValue();
  EXPECT_EQ(ReadInstallValue(), "");
  EXPECT_EQ(ReadRegistryString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tirvex\\Mirdel95", "Path").status, Status::kNoValue);
  DeleteInstallKey();
  EXPECT_EQ(ReadInstallValue(), "");
  EXPECT_EQ(ReadRegistryString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tirvex\\Mirdel95", "Path").status, Status::kNoKey);
  HKEY key = nullptr;
  EXPECT_NE(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tirvex\\Mirdel95", 0, KEY_READ, &key), ERROR_SUCCESS)
      << "the lookup must never create the key";
}

class RunScannerTest : public ScannerTest {};

TEST_F(RunScannerTest, AScannerPastTheLimitIsEndedAndFails) {
  Script({"sleep 60000 clean"});
  const DWORD before = GetTickCount();
  const win32::RunOutcome outcome = RunCheck(1000);
  EXPECT_EQ(outcome.verdict, Verdict::kNone);
  EXPECT_EQ(outcome.end, win32::RunEnd::kTimedOut);
  EXPECT_LT(GetTickCount() - before, 20000u);

  ASSERT_EQ(Starts().size(), 1u);
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, Starts()[0].processId);
  if (process != nullptr) {  // the id may already be gone, which is as good
    EXPECT_EQ(WaitForSingleObject(process, 0), WAIT_OBJECT_0) << "the scanner is still running";
    CloseHandle(process);
  }
  EXPECT_FALSE(FileExists("tirvex.log"));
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

}  // namespace
}  // namespace tirvex::testing
