// HXP_CheckFile and HXP_CureFile end to end, through the exported functions,
// with the test scanner registered as the install folder.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "include/tirvex95.h"
#include "scanner/option_line.h"
#include "tests/windows/scanner_fixture.h"

namespace tirvex::testing {
namespace {

using FileFunction = HXP_RESULT HXP_API(const char*, HXP_VALUE);

std::string TenEmptyLines() {
  std::string lines;
  for (int i = 0; i < 10; ++i) lines += "\r\n";
  return lines;
}

class CheckFileTest : public ScannerTest {
 protected:
  static void SetUpTestSuite() {
    module_ = LoadLibraryA("Tirvex95.HXP");
    check_ = reinterpret_cast<FileFunction*>(reinterpret_cast<void*>(GetProcAddress(module_, "HXP_CheckFile")));
    cure_ = reinterpret_cast<FileFunction*>(reinterpret_cast<void*>(GetProcAddress(module_, "HXP_CureFile")));
  }
  static void TearDownTestSuite() { FreeLibrary(module_); }
  void SetUp() override {
    ASSERT_NE(check_, nullptr);
    ASSERT_NE(cure_, nullptr);
    ScannerTest::SetUp();
  }

  static HMODULE module_;
  static FileFunction* check_;
  static FileFunction* cure_;
};
HMODULE CheckFileTest::module_ = nullptr;
FileFunction* CheckFileTest::check_ = nullptr;
FileFunction* CheckFileTest::cure_ = nullptr;

TEST_F(CheckFileTest, CheckReturnsTheVerdictOfItsOneRun) {
  const struct {
    const char* script;
    HXP_RESULT expected;
  } cases[] = {
      {"clean", RESULT_OK},  {"virus", RESULT_VIRUS},       {"fail", RESULT_FAILED},
      {"none", RESULT_FAILED}, {"crash", RESULT_FAILED},    {"exit 7 clean", RESULT_OK},
      {"exit 1 virus", RESULT_VIRUS},
  };
  size_t runs = 0;
  for (const auto& c : cases) {
    Script({c.script});
    EXPECT_EQ(check_("sample.txt", 0), c.expected) << c.script;
    EXPECT_EQ(Starts().size(), ++runs) << c.script;
  }
}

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
    EXPECT_EQ(starts[i].commandLine, std::string(BuildOptionLine(kCheckOptions, name).view()));
    EXPECT_EQ(starts[i].input, TenEmptyLines());
    EXPECT_TRUE(starts[i].outputNull);
    EXPECT_TRUE(starts[i].errorNull);
  }
  EXPECT_EQ(starts.back().commandLine, "-f -s -nc -nb -all -ss -p=tirvex.log -mac \"\"");
  EXPECT_EQ(ReadFileBytes("tirvex.log").find("Sweeping") != std::string::npos, true)
      << "the report stays where the scanner left it";
}

TEST_F(CheckFileTest, CureRunThenRecheckDecide) {
  const struct {
    const char* cureRun;
    const char* recheck;
    HXP_RESULT expected;
  } cases[] = {
      {"clean", "clean", RESULT_OK},        {"virus", "clean", RESULT_VIRUS},
      {"fail", "clean", RESULT_FAILED},     {"none", "clean", RESULT_FAILED},
      {"clean", "virus", RESULT_NOT_CURED}, {"virus", "virus", RESULT_NOT_CURED},
      {"virus", "fail", RESULT_NOT_CURED},  {"virus", "none", RESULT_NOT_CURED},
  };
  for (const auto& c : cases) {
    DeleteFileA("starts.log");
    Script({c.cureRun, c.recheck});
    EXPECT_EQ(cure_("infected.com", 0), c.expected) << c.cureRun << " then " << c.recheck;
    const std::vector<Start> starts = Starts();
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(starts[0].commandLine, std::string(BuildOptionLine(kCureOptions, "infected.com").view()));
    EXPECT_EQ(starts[1].commandLine, std::string(BuildOptionLine(kCheckOptions, "infected.com").view()));
  }
}

TEST_F(CheckFileTest, AnOldReportNeverDecides) {
  WriteFileBytes("tirvex.log", "Sweeping\r\nold run\r\n1 file swept in 0 seconds\r\n");
  Script({"none"});
  EXPECT_EQ(check_("sample.txt", 0), RESULT_FAILED);
  EXPECT_FALSE(FileExists("tirvex.log"));

  // The clean report of a cure run must not pass for the re-check's.
  DeleteFileA("starts.log");
  Script({"clean", "none"});
  EXPECT_EQ(cure_("sample.txt", 0), RESULT_NOT_CURED);
  EXPECT_EQ(Starts().size(), 2u);
}

TEST_F(CheckFileTest, AReportThatCannotBeRemovedStartsNothing) {
  WriteFileBytes("tirvex.log", "Sweeping\r\nswept in\r\n");
  HANDLE held = CreateFileA("tirvex.log", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_EQ(check_("sample.txt", 0), RESULT_FAILED);
  CloseHandle(held);
  EXPECT_TRUE(Starts().empty());
}

TEST_F(CheckFileTest, AReportHeldOpenForWritingIsNoVerdict) {
  Script({"lockedreport clean"});
  EXPECT_EQ(check_("sample.txt", 0), RESULT_FAILED);
  const DWORD holder = std::stoul(ReadFileBytes("holder.pid"));
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, holder);
  if (process != nullptr) {
    WaitForSingleObject(process, 10000);
    CloseHandle(process);
  }
  EXPECT_EQ(ReadFileBytes("tirvex.log").find("swept in") != std::string::npos, true)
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

TEST_F(CheckFileTest, InstallFolderForms) {
  const std::string folder = TestScannerFolder();
  SetEnvironmentVariableA("TIRVEX_TEST_FOLDER", folder.c_str());
  const struct {
    const char* what;
    DWORD type;
    std::string data;
    bool starts;
  } cases[] = {
      {"REG_SZ", REG_SZ, folder + '\0', true},
      {"trailing backslash", REG_SZ, folder + "\\" + '\0', true},
      {"stored without NUL", REG_SZ, folder, true},
      {"text after a NUL is not read", REG_SZ, folder + '\0' + "\\elsewhere" + '\0', true},
      {"REG_EXPAND_SZ is used as stored", REG_EXPAND_SZ, folder + '\0', true},
      {"REG_EXPAND_SZ is not expanded", REG_EXPAND_SZ, std::string("%TIRVEX_TEST_FOLDER%") + '\0', false},
      {"REG_DWORD", REG_DWORD, std::string("\x01\x00\x00\x00", 4), false},
      {"REG_BINARY without data", REG_BINARY, "", false},
      {"empty text", REG_SZ, std::string(1, '\0'), false},
      {"folder without a scanner", REG_SZ, work_ + '\0', false},
  };
  for (const auto& c : cases) {
    DeleteFileA("starts.log");
    SetInstallValue(c.type, c.data);
    EXPECT_EQ(check_("sample.txt", 0), c.starts ? RESULT_OK : RESULT_FAILED) << c.what;
    EXPECT_EQ(Starts().size(), c.starts ? 1u : 0u) << c.what;
    if (!c.starts) {  // a lookup error ends a cure before its re-check
      EXPECT_EQ(cure_("sample.txt", 0), c.type == REG_DWORD ? RESULT_FAILED : RESULT_NOT_CURED) << c.what;
    }
  }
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
  const std::string planted = std::string(root) + "mdl32cli.exe";
  ASSERT_TRUE(CopyFileA((TestScannerFolder() + "\\mdl32cli.exe").c_str(), planted.c_str(), FALSE));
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
