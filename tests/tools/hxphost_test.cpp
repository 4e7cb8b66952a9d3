// hxphost.exe end to end: the built plug-in, the stand-in scanner.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_file.h"
#include "tool_fixture.h"
#include "unique_handle.h"

namespace tirvex::tools_test {
namespace {

using mdl32cli::TestFileText;

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

TEST_F(ToolTest, InfoShowsIdentityAndServices) {
  const Outcome info = Host("info");
  EXPECT_EQ(info.exitCode, 0u) << info.output;
  const std::vector<std::string> lines = Lines(info.output);
  ASSERT_EQ(lines.size(), 7u) << info.output;
  EXPECT_EQ(lines[1], "name:           Tirvex 95(test version)");
  EXPECT_EQ(lines[2], "version:        0.1");
  EXPECT_EQ(lines[3], "status:         RESULT_OK (0)");
  EXPECT_EQ(lines[4], "FileChecking:   RESULT_OK (0)");
  EXPECT_EQ(lines[5], "MemoryChecking: RESULT_NOT_SUPPORTED (-1)");
  EXPECT_EQ(lines[6], "StreamChecking: RESULT_NOT_SUPPORTED (-1)");
}

TEST_F(ToolTest, CheckGivesALinePerFileAndTheWorstStatus) {
  WriteFileBytes(Path("clean.txt"), "nothing to see\r\n");
  WriteFileBytes(Path("name with blanks.com"), TestFileText());
  const std::string clean = "clean.txt: RESULT_OK (0) clean";
  const std::string virus = "name with blanks.com: RESULT_VIRUS (1) virus found";
  const std::string failed = "missing.txt: RESULT_FAILED (-3) no verdict (run 'hxphost doctor')";
  const struct {
    std::string arguments;
    DWORD exitCode;
    std::vector<std::string> lines;
  } cases[] = {
      {"check clean.txt", 0, {clean}},
      {"check \"name with blanks.com\"", 1, {virus}},
      {"check missing.txt", 2, {failed}},
      {"check missing.txt \"name with blanks.com\" clean.txt", 2, {failed, virus, clean}},
      {"check clean.txt \"name with blanks.com\"", 1, {clean, virus}},
  };
  for (const auto& c : cases) {
    const Outcome outcome = Host(c.arguments);
    EXPECT_EQ(outcome.exitCode, c.exitCode) << c.arguments << "\n" << outcome.output;
    EXPECT_EQ(Lines(outcome.output), c.lines) << c.arguments;
  }
}

TEST_F(ToolTest, CureThenCheckFindsTheFileClean) {
  WriteFileBytes(Path("eicar.com"), TestFileText());
  WriteFileBytes(Path("clean.txt"), "text");
  const Outcome cure = Host("cure eicar.com clean.txt");
  EXPECT_EQ(cure.exitCode, 0u) << cure.output;
  EXPECT_EQ(Lines(cure.output), (std::vector<std::string>{
                                    "eicar.com: RESULT_VIRUS (1) a virus was found and cured",
                                    "clean.txt: RESULT_OK (0) nothing to cure (clean)"}));
  EXPECT_EQ(ReadFileBytes(Path("eicar.com")), "");
  EXPECT_EQ(ReadFileBytes(Path("clean.txt")), "text");
  EXPECT_EQ(FolderEntries(work_), (std::vector<std::string>{"clean.txt", "eicar.com", "tirvex.log"}));

  const Outcome recheck = Host("check eicar.com");
  EXPECT_EQ(recheck.exitCode, 0u);
  EXPECT_EQ(Lines(recheck.output), std::vector<std::string>{"eicar.com: RESULT_OK (0) clean"});
}

TEST_F(ToolTest, FileThatCannotBeCuredOrReadIsSaidSo) {
  const std::string infected = TestFileText();
  WriteFileBytes(Path("read-only.com"), infected);
  ASSERT_TRUE(SetFileAttributesA(Path("read-only.com").c_str(), FILE_ATTRIBUTE_READONLY));
  const Outcome cure = Host("cure read-only.com");
  EXPECT_EQ(cure.exitCode, 1u);
  EXPECT_EQ(Lines(cure.output), std::vector<std::string>{
                                    "read-only.com: RESULT_NOT_CURED (-2) still infected, or no verdict on the re-check"});
  EXPECT_EQ(ReadFileBytes(Path("read-only.com")), infected);

  WriteFileBytes(Path("locked.com"), infected);
  const win32::UniqueHandle held(CreateFileA(Path("locked.com").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                             0, nullptr));
  ASSERT_TRUE(held);
  const Outcome check = Host("check locked.com");
  EXPECT_EQ(check.exitCode, 2u);
  EXPECT_EQ(Lines(check.output),
            std::vector<std::string>{"locked.com: RESULT_FAILED (-3) no verdict (run 'hxphost doctor')"});
}

TEST_F(ToolTest, UsageAndLoadErrorsEndWithStatus3) {
  WriteFileBytes(Path("notes.txt"), "not a module");
  char system[MAX_PATH];
  ASSERT_GT(GetSystemDirectoryA(system, MAX_PATH), 0u);
  const std::string version = std::string(system) + "\\version.dll";
  const struct {
    std::string arguments;
    std::string message;
  } cases[] = {
      {"--plugin missing.hxp info", "hxphost: plug-in not found: " + Path("missing.hxp")},
      {"--plugin notes.txt check notes.txt", "hxphost: cannot load " + Path("notes.txt") + " as a plug-in (error"},
      {"--plugin " + Quoted(version) + " info",
       "hxphost: " + version + " is not a Tirvex plug-in: it lacks the export HXP_Initialize (and 16 more)"},
      {"", "hxphost: no command given"},
      {"scan notes.txt", "hxphost: unknown command 'scan'"},
      {"check", "hxphost: check needs at least one file"},
      {"info notes.txt", "hxphost: info takes no file arguments"},
      {"--plugin", "hxphost: --plugin needs a path"},
  };
  for (const auto& c : cases) {
    const Outcome outcome = Host(c.arguments);
    EXPECT_EQ(outcome.exitCode, 3u) << c.arguments << "\n" << outcome.output;
    EXPECT_EQ(outcome.output.find(c.message), 0u) << c.arguments << "\n" << outcome.output;
  }
  const Outcome help = Host("--help");
  EXPECT_EQ(help.exitCode, 0u);
  EXPECT_EQ(help.output.find("Usage: hxphost"), 0u) << help.output;
}

bool HasText(const std::string& output, const std::string& text) {
  return output.find(text) != std::string::npos;
}

class DoctorTest : public ToolTest {
 protected:
  // The doctor's "problem:" lines, and whether every other line is "ok:".
  std::vector<std::string> Problems(const std::string& arguments, DWORD expectedExit) {
    const Outcome outcome = Host(arguments);
    EXPECT_EQ(outcome.exitCode, expectedExit) << outcome.output;
    std::vector<std::string> problems;
    for (const std::string& line : Lines(outcome.output)) {
      if (line.rfind("problem: ", 0) == 0) problems.push_back(line);
      else EXPECT_EQ(line.rfind("ok: ", 0), 0u) << line;
    }
    return problems;
  }
};

TEST_F(DoctorTest, FindsNothingWrongInAWorkingSetUp) {
  WriteFileBytes(Path("tirvex.log"), "old report");
  EXPECT_EQ(Problems("doctor", 0), std::vector<std::string>{});
  EXPECT_EQ(FolderEntries(work_), std::vector<std::string>{"tirvex.log"}) << "the probe file stayed";
}

TEST_F(DoctorTest, NamesTheProblemWithTheInstallFolder) {
  const std::string key = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Tirvex\\Mirdel95";
  const struct {
    const char* setUp;
    void (*apply)(const std::string& work);
    std::vector<std::string> expected;  // each is the start of one problem line, or a part of it
  } cases[] = {
      {"no key", [](const std::string&) { DeleteInstallKey(); },
       {"problem: the key " + key + " is missing -> ", "SOFTWARE\\WOW6432Node\\Tirvex\\Mirdel95"}},
      {"no value", [](const std::string&) { DeleteInstallValue(); },
       {"problem: the value 'Path' is missing from " + key}},
      {"REG_DWORD", [](const std::string&) { SetInstallValue(REG_DWORD, std::string(4, '\1')); },
       {"problem: Invalid data type for 'Path' (it is REG_DWORD) -> make 'Path' a string value (REG_SZ)"}},
      {"empty", [](const std::string&) { SetInstallFolder(""); }, {"problem: the value 'Path' (REG_SZ) is empty"}},
      {"folder without scanner", [](const std::string& work) { SetInstallFolder(work); },
       {"problem: mdl32cli.exe is missing from "}},
      {"no folder", [](const std::string& work) { SetInstallFolder(work + "\\nowhere"); },
       {"problem: the install folder "}},
  };
  for (const auto& c : cases) {
    SetInstallFolder(ScannerFolder());
    c.apply(work_);
    const std::vector<std::string> problems = Problems("doctor", 1);
    ASSERT_EQ(problems.size(), 1u) << c.setUp;
    for (const std::string& part : c.expected)
      EXPECT_NE(problems[0].find(part), std::string::npos) << c.setUp << ": " << problems[0];
  }
}

TEST_F(DoctorTest, NamesAReportThatCannotBeRemovedAndAMissingPlugin) {
  WriteFileBytes(Path("tirvex.log"), "old report");
  ASSERT_TRUE(SetFileAttributesA(Path("tirvex.log").c_str(), FILE_ATTRIBUTE_READONLY));
  std::vector<std::string> problems = Problems("doctor", 1);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].find("problem: tirvex.log in the current directory is read-only"), 0u) << problems[0];

  ASSERT_TRUE(SetFileAttributesA(Path("tirvex.log").c_str(), FILE_ATTRIBUTE_NORMAL));
  problems = Problems("--plugin nothing.hxp doctor", 1);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].find("problem: plug-in not found: " + Path("nothing.hxp")), 0u) << problems[0];
}

// The doctor runs "mdl32cli --engine" and shows what it says.
TEST_F(DoctorTest, ShowsTheScannersEngine) {
  Outcome outcome = Host("doctor");
  EXPECT_TRUE(HasText(outcome.output, "ok: the scanner says: engine: builtin, the test file and 1 signature(s)"))
      << outcome.output;

  const std::string scanner = Path("scanner");
  ASSERT_TRUE(CreateDirectoryA(scanner.c_str(), nullptr));
  ASSERT_TRUE(CopyFileA((ScannerFolder() + "\\mdl32cli.exe").c_str(), (scanner + "\\mdl32cli.exe").c_str(), TRUE));
  SetInstallFolder(scanner);
  const struct {
    const char* ini;
    const char* problem;
  } cases[] = {
      {"[engine]\nkind = clamd\n",
       "problem: the scanner says: Could not use mdl32cli.ini: line 2: kind = clamd needs servers = HOST:PORT -> "
       "correct mdl32cli.ini"},
      {"[engine]\nkind = clamd\nservers = 127.0.0.1:1\n",
       "problem: the scanner says: Could not reach clamd at 127.0.0.1:1: connection refused"},
  };
  for (const auto& c : cases) {
    WriteFileBytes(scanner + "\\mdl32cli.ini", c.ini);
    const std::vector<std::string> problems = Problems("doctor", 1);
    ASSERT_EQ(problems.size(), 1u) << c.ini;
    EXPECT_EQ(problems[0].find(c.problem), 0u) << problems[0];
  }

  // A scanner that does not know the option is no problem.
  SetInstallFolder(BinFolder() + "\\testscanner");
  WriteFileBytes(Path("scanner-script.txt"), "none\n");
  outcome = Host("doctor");
  EXPECT_EQ(outcome.exitCode, 0u) << outcome.output;
  EXPECT_TRUE(HasText(outcome.output, "ok: the scanner does not report its engine")) << outcome.output;
}

}  // namespace
}  // namespace tirvex::tools_test
