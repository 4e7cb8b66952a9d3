// HXP_CheckFile and HXP_CureFile end to end, through the exported functions,
// with the test scanner registered as the install folder.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "include/tirvex95.h"
#include "bridge/scanner_protocol.h"
#include "common/command_line.h"
#include "common/win32/unique_any.h"
#include "tests/support/plugin_under_test.h"
#include "tests/windows/scanner_fixture.h"

namespace tirvex::testing {
namespace {

using win32::UniqueHandle;

std::string TenEmptyLines() {
  std::string lines;
  for (int i = 0; i < 10; ++i) lines += "\r\n";
  return lines;
}

using CheckFileTest = ScriptedPluginTest;

// The arguments a scanner reads from the command line it was given, split by
// the Windows rules: the options, then the file's name last, as it was named.
const std::vector<std::string> kCheckArguments = {"-f", "-s", "-nc", "-nb", "-all", "-ss", "-p=tirvex.log", "-mac"};
const std::vector<std::string> kCureArguments = {"-f", "-s", "-nc", "-nb", "-all", "-ss", "-di", "-p=tirvex.log", "-mac"};
std::vector<std::string> Arguments(std::vector<std::string> options, const std::string& name) {
  options.push_back(name);
  return options;
}

// What the test scanner does on its one start, and the check's result.
struct OneRun {
  const char* name;
  const char* script;
  HXP_RESULT expected;
};
void PrintTo(const OneRun& c, std::ostream* out) { *out << c.name; }  // the case name in messages

class CheckVerdictTest : public CheckFileTest, public ::testing::WithParamInterface<OneRun> {};

TEST_P(CheckVerdictTest, CheckReturnsTheVerdictOfItsOneRun) {
  Script({GetParam().script});
  EXPECT_EQ(check_("sample.txt", 0), GetParam().expected);
  EXPECT_EQ(Starts().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, CheckVerdictTest,
    ::testing::Values(OneRun{"clean", "clean", RESULT_OK}, OneRun{"virus", "virus", RESULT_VIRUS},
                      OneRun{"fail", "fail", RESULT_FAILED}, OneRun{"no_report", "none", RESULT_FAILED},
                      OneRun{"crash", "crash", RESULT_FAILED}, OneRun{"clean_exit_7", "exit 7 clean", RESULT_OK},
                      OneRun{"virus_exit_1", "exit 1 virus", RESULT_VIRUS}),
    [](const ::testing::TestParamInfo<OneRun>& info) { return std::string(info.param.name); });

TEST_F(CheckFileTest, ScannerGetsTheOptionLineAndTenEmptyLines) {
  const std::string names[] = {"sample.txt", "C:\\some folder\\file name.doc", "..\\relative.txt",
                               "ends\\", "quote\"d -di \"x", "high \xE4\xFC bytes"};
  HXP_VALUE trailing = 0;
  for (const std::string& name : names) {
    EXPECT_EQ(check_(name.c_str(), trailing), RESULT_OK);
    trailing = trailing * 7 + 0xDEADBEEF;  // never read: any value does
  }
  EXPECT_EQ(check_(nullptr, 0), RESULT_OK);

  const std::vector<Start> starts = Starts();
  ASSERT_EQ(starts.size(), std::size(names) + 1);
  for (size_t i = 0; i < starts.size(); ++i) {
    const std::string name = i < std::size(names) ? names[i] : "";
    EXPECT_EQ(SplitCommandLine(starts[i].commandLine), Arguments(kCheckArguments, name)) << starts[i].commandLine;
    EXPECT_EQ(starts[i].input, TenEmptyLines());
    EXPECT_TRUE(starts[i].outputNull);
    EXPECT_TRUE(starts[i].errorNull);
  }
  EXPECT_EQ(starts.back().commandLine, "-f -s -nc -nb -all -ss -p=tirvex.log -mac \"\"");
  EXPECT_EQ(ReadFileBytes(kReportName).find("Sweeping") != std::string::npos, true)
      << "the report stays where the scanner left it";
}

// What the test scanner does on the cure run and on the re-check, and the
// cure's result. The file exists; "alter" is how the cure run changed it.
struct CureRuns {
  const char* name;
  const char* cureRun;
  const char* recheck;
  HXP_RESULT expected;
};
void PrintTo(const CureRuns& c, std::ostream* out) { *out << c.name; }  // the case name in messages

class CureVerdictTest : public CheckFileTest, public ::testing::WithParamInterface<CureRuns> {};

TEST_P(CureVerdictTest, CureRunThenRecheckDecide) {
  const CureRuns& c = GetParam();
  WriteFileBytes("infected.com", "infected");
  Script({c.cureRun, c.recheck});
  EXPECT_EQ(cure_("infected.com", 0), c.expected);
  const std::vector<Start> starts = Starts();
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_EQ(SplitCommandLine(starts[0].commandLine), Arguments(kCureArguments, "infected.com"));
  EXPECT_EQ(SplitCommandLine(starts[1].commandLine), Arguments(kCheckArguments, "infected.com"));
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, CureVerdictTest,
    ::testing::Values(CureRuns{"clean_then_clean", "clean", "clean", RESULT_OK},
                      CureRuns{"virus_resized_then_clean", "alter size virus", "clean", RESULT_VIRUS},
                      CureRuns{"virus_retimed_then_clean", "alter time virus", "clean", RESULT_VIRUS},
                      CureRuns{"virus_replaced_then_clean", "alter identity virus", "clean", RESULT_VIRUS},
                      CureRuns{"virus_removed_then_clean", "alter gone virus", "clean", RESULT_VIRUS},
                      // The re-check's clean is not believed: nothing was removed.
                      CureRuns{"virus_unchanged_then_clean", "virus", "clean", RESULT_NOT_CURED},
                      CureRuns{"fail_then_clean", "fail", "clean", RESULT_FAILED},
                      CureRuns{"no_report_then_clean", "none", "clean", RESULT_FAILED},
                      CureRuns{"clean_then_virus", "clean", "virus", RESULT_NOT_CURED},
                      CureRuns{"virus_then_virus", "alter size virus", "virus", RESULT_NOT_CURED},
                      CureRuns{"virus_then_fail", "alter size virus", "fail", RESULT_NOT_CURED},
                      CureRuns{"virus_then_no_report", "alter size virus", "none", RESULT_NOT_CURED}),
    [](const ::testing::TestParamInfo<CureRuns>& info) { return std::string(info.param.name); });

// "trail." and "trail" are two files, which the Win32 name rules take for
// one: the cure's before and after are those of the file the host named.
TEST_F(CheckFileTest, ACureLooksAtTheNamedFileNotItsNeighbour) {
  const std::string exact = "\\\\?\\" + work_ + "\\trail.";
  WriteFileBytes(exact, "infected");
  WriteFileBytes("trail", "clean");
  Script({"alter size virus", "clean"});
  EXPECT_EQ(cure_("trail.", 0), RESULT_VIRUS) << "the named file changed";
  EXPECT_EQ(ReadFileBytes("trail"), "clean");
  EXPECT_TRUE(DeleteFileA(exact.c_str()));  // the folder's removal cannot name it
}

TEST_F(CheckFileTest, ACureOfAFileThatCannotBeSeenIsNotDone) {
  // No file by that name before the cure run: no change could be seen.
  Script({"virus", "clean"});
  EXPECT_EQ(cure_("absent.com", 0), RESULT_NOT_CURED);
}

TEST_F(CheckFileTest, ACureSeesTheChangeOfAFileHeldOpenWithoutSharing) {
  // Attributes only: a program's share mode refuses neither the plug-in's
  // look nor the scanner's new time.
  WriteFileBytes("held.com", "infected");
  const UniqueHandle held(CreateFileA("held.com", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(held);
  Script({"alter time virus", "clean"});
  EXPECT_EQ(cure_("held.com", 0), RESULT_VIRUS);
}

TEST_F(CheckFileTest, AnOldReportNeverDecides) {
  WriteFileBytes(kReportName, "Sweeping\r\nold run\r\n1 file swept in 0 seconds\r\n");
  Script({"none"});
  EXPECT_EQ(check_("sample.txt", 0), RESULT_FAILED);
  EXPECT_FALSE(FileExists(kReportName));

  // The clean report of a cure run must not pass for the re-check's.
  DeleteFileA("starts.log");
  Script({"clean", "none"});
  EXPECT_EQ(cure_("sample.txt", 0), RESULT_NOT_CURED);
  EXPECT_EQ(Starts().size(), 2u);
}

TEST_F(CheckFileTest, AReportThatCannotBeRemovedStartsNothing) {
  WriteFileBytes(kReportName, "Sweeping\r\nswept in\r\n");
  UniqueHandle held(CreateFileA(kReportName, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(held);
  EXPECT_EQ(check_("sample.txt", 0), RESULT_FAILED);
  held.reset();
  EXPECT_TRUE(Starts().empty());
}

TEST_F(CheckFileTest, AReportHeldOpenForWritingIsNoVerdict) {
  Script({"lockedreport clean"});
  EXPECT_EQ(check_("sample.txt", 0), RESULT_FAILED);
  const DWORD holder = std::stoul(ReadFileBytes("holder.pid"));
  if (const UniqueHandle process(OpenProcess(SYNCHRONIZE, FALSE, holder)); process)
    WaitForSingleObject(process.get(), 10000);
  EXPECT_EQ(ReadFileBytes(kReportName).find("swept in") != std::string::npos, true)
      << "the report itself is left as the scanner wrote it";
}

TEST_F(CheckFileTest, AUsersTempFileIsLeftAlone) {
  const std::string own = "my own notes\r\n\x01\x02 binary too";
  WriteFileBytes("temp.file", own);
  Script({"virus"});
  EXPECT_EQ(check_("sample.txt", 0), RESULT_VIRUS);
  EXPECT_EQ(cure_("sample.txt", 0), RESULT_NOT_CURED);
  EXPECT_EQ(ReadFileBytes("temp.file"), own);
  DeleteFileA("temp.file");  // the fixture checks that no answer file is left here
}

// A form of the install value: "%SCANNER%" stands for the test scanner's
// folder, "%WORK%" for the work folder; whether the check starts the scanner.
struct InstallForm {
  const char* name;
  DWORD type;
  std::string data;
  bool starts;
};
void PrintTo(const InstallForm& c, std::ostream* out) { *out << c.name; }  // the case name in messages

const std::string kNul(1, '\0');

class InstallFormTest : public CheckFileTest, public ::testing::WithParamInterface<InstallForm> {};

TEST_P(InstallFormTest, InstallFolderForms) {
  const InstallForm& c = GetParam();
  SetEnvironmentVariableA("TIRVEX_TEST_FOLDER", TestScannerFolder().c_str());
  std::string data = c.data;
  for (const auto& [token, text] : {std::pair<std::string, std::string>{"%SCANNER%", TestScannerFolder()},
                                    std::pair<std::string, std::string>{"%WORK%", work_}})
    if (const size_t at = data.find(token); at != std::string::npos) data.replace(at, token.size(), text);
  SetInstallValue(c.type, data);
  EXPECT_EQ(check_("sample.txt", 0), c.starts ? RESULT_OK : RESULT_FAILED);
  EXPECT_EQ(Starts().size(), c.starts ? 1u : 0u);
  if (!c.starts) {  // a lookup error ends a cure before its re-check
    EXPECT_EQ(cure_("sample.txt", 0), c.type == REG_DWORD ? RESULT_FAILED : RESULT_NOT_CURED);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Values, InstallFormTest,
    ::testing::Values(
        InstallForm{"REG_SZ", REG_SZ, "%SCANNER%" + kNul, true},
        InstallForm{"trailing_backslash", REG_SZ, "%SCANNER%\\" + kNul, true},
        InstallForm{"stored_without_NUL", REG_SZ, "%SCANNER%", true},
        InstallForm{"text_after_a_NUL_is_not_read", REG_SZ, "%SCANNER%" + kNul + "\\elsewhere" + kNul, true},
        InstallForm{"REG_EXPAND_SZ_is_used_as_stored", REG_EXPAND_SZ, "%SCANNER%" + kNul, true},
        InstallForm{"REG_EXPAND_SZ_is_not_expanded", REG_EXPAND_SZ, "%TIRVEX_TEST_FOLDER%" + kNul, false},
        InstallForm{"REG_DWORD", REG_DWORD, std::string("\x01\x00\x00\x00", 4), false},
        InstallForm{"REG_BINARY_without_data", REG_BINARY, "", false},
        InstallForm{"empty_text", REG_SZ, kNul, false},
        InstallForm{"folder_without_a_scanner", REG_SZ, "%WORK%" + kNul, false}),
    [](const ::testing::TestParamInfo<InstallForm>& info) { return std::string(info.param.name); });

TEST_F(CheckFileTest, NoValueOrNoKeyStartsNothing) {
  DeleteInstallValue();
  EXPECT_EQ(check_("sample.txt", 0), RESULT_FAILED);
  DeleteInstallKey();
  EXPECT_EQ(check_("sample.txt", 0), RESULT_FAILED);
  EXPECT_EQ(cure_("sample.txt", 0), RESULT_NOT_CURED);
  EXPECT_TRUE(Starts().empty());
}

TEST_F(CheckFileTest, NoProgramIsStartedFromAnUnconfiguredPlace) {
  // Without a folder the name would be "\mdl32cli.exe " at the root of the
  // current drive: put a scanner there and make sure it is never started.
  char root[4] = {work_[0], ':', '\\', '\0'};
  const std::string planted = std::string(root) + ScannerProgramName();
  ASSERT_TRUE(CopyFileA((TestScannerFolder() + "\\" + ScannerProgramName()).c_str(), planted.c_str(), FALSE));
  for (const bool keyExists : {true, false}) {
    if (keyExists) SetInstallValue(REG_SZ, std::string(1, '\0'));
    else DeleteInstallKey();
    EXPECT_EQ(check_("sample.txt", 0), RESULT_FAILED);
  }
  DeleteFileA(planted.c_str());
  EXPECT_TRUE(Starts().empty());
}

TEST_F(CheckFileTest, OverlappingChecksGetTheirOwnVerdicts) {
  Script({"byname"});
  constexpr int kThreads = 8, kChecks = 4;
  std::vector<int> wrong(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const bool infected = t % 2 == 1;
      const std::string name = (infected ? "virus-" : "file-") + std::to_string(t) + ".bin";
      for (int i = 0; i < kChecks; ++i) {
        const HXP_RESULT result = (i % 2 == 0 ? check_ : cure_)(name.c_str(), 0);
        const HXP_RESULT expected = i % 2 == 0 ? (infected ? RESULT_VIRUS : RESULT_OK)
                                               : (infected ? RESULT_NOT_CURED : RESULT_OK);
        if (result != expected) ++wrong[t];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
  const std::vector<Start> starts = Starts();
  EXPECT_EQ(starts.size(), size_t{kThreads * (kChecks / 2) * 3});
  for (const Start& start : starts) EXPECT_FALSE(start.overlapped);
}

}  // namespace
}  // namespace tirvex::testing
