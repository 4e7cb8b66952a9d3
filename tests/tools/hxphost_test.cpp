// hxphost.exe end to end: the built plug-in, the stand-in scanner.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scanner/win32/unique_any.h"
#include "tests/tools/tool_fixture.h"
#include "tools/mdl32cli/test_file.h"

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

TEST_F(ToolTest, AfterTheCommandEveryArgumentIsAFile) {
  WriteFileBytes(Path("infected.com"), TestFileText());
  WriteFileBytes(Path("-x"), TestFileText());  // named like an option, and infected
  // Named like the scanner's own options: neither may name the report or cure.
  WriteFileBytes(Path("-p=notes.txt"), "clean text\r\n");
  WriteFileBytes(Path("notes.txt"), "the user's own notes\r\n");
  WriteFileBytes(Path("-di"), TestFileText());
  const std::string infected = "infected.com: RESULT_VIRUS (1) virus found";
  const auto noVerdict = [](const std::string& name) {
    return name + ": RESULT_FAILED (-3) no verdict (run 'hxphost doctor')";
  };
  const struct {
    std::string arguments;
    DWORD exitCode;
    std::vector<std::string> lines;
  } cases[] = {
      {"check infected.com -h", 2, {infected, noVerdict("-h")}},  // there is no file "-h"
      {"check infected.com --help", 2, {infected, noVerdict("--help")}},
      {"check infected.com /?", 2, {infected, noVerdict("/?")}},
      {"check -x", 1, {"-x: RESULT_VIRUS (1) virus found"}},
      {"check -p=notes.txt", 0, {"-p=notes.txt: RESULT_OK (0) clean"}},
      {"check -di", 1, {"-di: RESULT_VIRUS (1) virus found"}},
      {"check infected.com --plugin nothing.hxp", 2, {infected, noVerdict("--plugin"), noVerdict("nothing.hxp")}},
      {"check -- --help", 2, {noVerdict("--help")}},  // "--" right after the command is skipped
      {"check -- --", 2, {noVerdict("--")}},          // only the first one
      {"-- check --", 2, {noVerdict("--")}},
      {"-- check infected.com", 1, {infected}},
      {"cure --plugin", 1, {"--plugin: RESULT_NOT_CURED (-2) still infected, or no verdict on the re-check"}},
  };
  for (const auto& c : cases) {
    const Outcome outcome = Host(c.arguments);
    EXPECT_EQ(outcome.exitCode, c.exitCode) << c.arguments << "\n" << outcome.output;
    EXPECT_EQ(Lines(outcome.output), c.lines) << c.arguments;
  }
  EXPECT_EQ(ReadFileBytes(Path("infected.com")), TestFileText());
  EXPECT_EQ(ReadFileBytes(Path("notes.txt")), "the user's own notes\r\n");
  EXPECT_EQ(ReadFileBytes(Path("-di")), TestFileText()) << "a check never cures";
}

// "Ω.com" beside an infected "O.com": a best-fit conversion would hand the
// plug-in "O.com", and a cure would empty it.
TEST_F(ToolTest, ANameTheAnsiCodePageCannotHoldGetsNoOtherFilesVerdict) {
  const std::wstring omega = L"\u03A9.com";
  BOOL approximated = FALSE;
  char ansi[16];
  if (WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, omega.c_str(), -1, ansi, sizeof ansi, nullptr,
                          &approximated) > 0 && !approximated)
    GTEST_SKIP() << "the ANSI code page " << GetACP() << " holds the name";
  WriteFileBytes(Path("O.com"), TestFileText());
  WriteFileBytes(Path("clean.txt"), "text");
  const std::string refused =
      "<U+03A9>.com: cannot be handed to the plug-in: it holds characters outside the ANSI code page";
  const struct {
    std::wstring arguments;
    std::vector<std::string> lines;
  } cases[] = {
      {L"check " + omega, {refused}},
      {L"check " + omega + L" clean.txt", {refused, "clean.txt: RESULT_OK (0) clean"}},
      {L"cure clean.txt " + omega, {"clean.txt: RESULT_OK (0) nothing to cure (clean)", refused}},
  };
  for (const auto& c : cases) {
    const Outcome outcome = Host(c.arguments);
    EXPECT_EQ(outcome.exitCode, 2u) << outcome.output;
    EXPECT_EQ(Lines(outcome.output), c.lines) << outcome.output;
  }
  EXPECT_EQ(ReadFileBytes(Path("O.com")), TestFileText());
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
      {"-x check notes.txt", "hxphost: unknown option '-x'"},
      {"--", "hxphost: no command given"},
      {"-- -h", "hxphost: unknown command '-h'"},
  };
  for (const auto& c : cases) {
    const Outcome outcome = Host(c.arguments);
    EXPECT_EQ(outcome.exitCode, 3u) << c.arguments << "\n" << outcome.output;
    EXPECT_EQ(outcome.output.find(c.message), 0u) << c.arguments << "\n" << outcome.output;
  }
  for (const char* arguments : {"--help", "-h", "/?", "--plugin missing.hxp -h check notes.txt"}) {
    const Outcome help = Host(arguments);
    EXPECT_EQ(help.exitCode, 0u) << arguments;
    EXPECT_EQ(help.output.find("Usage: hxphost"), 0u) << arguments << "\n" << help.output;
  }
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
  // The trial check removed the old report, as a check would, and its own.
  EXPECT_EQ(FolderEntries(work_), std::vector<std::string>{}) << "the doctor left files behind";
}

// Every single finding fine, but the scanner itself misbehaves: the doctor's
// trial check of a clean file tells. The scriptable test scanner plays it.
TEST_F(DoctorTest, ATrialCheckFindsAScannerThatMisbehaves) {
  SetInstallFolder(BinFolder() + "\\testscanner");
  const struct {
    const char* script;
    DWORD exitCode;
    std::vector<std::string> problems;
  } cases[] = {
      {"clean", 0, {}},
      {"virus", 1, {"problem: a trial check of a clean file: the scanner reports a virus in it -> "
                    "check the scanner's signatures and settings"}},
      {"none", 1, {"problem: a trial check of a clean file: the scanner ran, but its report tirvex.log holds no "
                   "verdict -> look at tirvex.log: the scanner's own line after 'Sweeping' says why"}},
  };
  for (const auto& c : cases) {
    WriteFileBytes(Path("scanner-script.txt"), std::string(c.script) + "\n");
    EXPECT_EQ(Problems("doctor", c.exitCode), c.problems) << c.script;
  }
}

void SetWideInstallFolder(const std::wstring& folder) {
  win32::UniqueHkey key;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Tirvex\\Mirdel95", 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                            key.put(), nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(key.get(), L"Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                           static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
}

TEST_F(DoctorTest, NamesTheProblemWithTheInstallFolder) {
  const std::string key = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Tirvex\\Mirdel95";
  const std::string tooLong = "the scanner's path (the folder and \\mdl32cli.exe) does not fit in the 259 characters";
  const std::string blank = "with a blank, which the plug-in keeps as part of the folder's name";
  const struct {
    const char* setUp;
    void (*apply)(const std::string& work);
    std::vector<std::vector<std::string>> expected;  // per problem line, the parts it holds
  } cases[] = {
      {"no key", [](const std::string&) { DeleteInstallKey(); },
       {{"problem: the key " + key + " is missing -> ", "SOFTWARE\\WOW6432Node\\Tirvex\\Mirdel95"}}},
      {"no value", [](const std::string&) { DeleteInstallValue(); },
       {{"problem: the value 'Path' is missing from " + key}}},
      {"REG_DWORD", [](const std::string&) { SetInstallValue(REG_DWORD, std::string(4, '\1')); },
       {{"problem: Invalid data type for 'Path' (it is REG_DWORD) -> make 'Path' a string value (REG_SZ)"}}},
      {"empty", [](const std::string&) { SetInstallFolder(""); }, {{"problem: the value 'Path' (REG_SZ) is empty"}}},
      {"folder without scanner", [](const std::string& work) { SetInstallFolder(work); },
       {{"problem: mdl32cli.exe is missing from "}}},
      {"no folder", [](const std::string& work) { SetInstallFolder(work + "\\nowhere"); },
       {{"problem: the install folder ", "\\nowhere does not exist"}}},
      {"a file", [](const std::string&) { SetInstallFolder(ScannerFolder() + "\\mdl32cli.exe"); },
       {{"problem: 'Path' names the file ", "\\mdl32cli.exe, not a folder"}}},
      {"relative", [](const std::string&) { SetInstallFolder("scanner"); },
       {{"problem: 'Path' \"scanner\" is not an absolute folder"}}},
      {"drive-relative", [](const std::string&) { SetInstallFolder("C:scanner"); },
       {{"problem: 'Path' \"C:scanner\" is not an absolute folder"}}},
      {"trailing blanks", [](const std::string&) { SetInstallFolder(ScannerFolder() + "  "); },
       {{"problem: 'Path' \"" + ScannerFolder() + "  \" ends " + blank}, {"problem: mdl32cli.exe is missing from "}}},
      {"leading blank", [](const std::string&) { SetInstallFolder(" " + ScannerFolder()); },
       {{"problem: 'Path' \" " + ScannerFolder() + "\" begins " + blank}, {"is not an absolute folder"}}},
      {"longest that fits", [](const std::string&) { SetInstallFolder("C:\\" + std::string(242, 'a')); },
       {{"problem: the install folder C:\\aaa", " does not exist"}}},  // missing, but not too long
      {"one character more", [](const std::string&) { SetInstallFolder("C:\\" + std::string(243, 'a')); },
       {{"problem: 'Path' is 246 characters long: " + tooLong, "folder of at most 245 characters"}}},
      {"far too long", [](const std::string&) { SetInstallFolder("C:\\" + std::string(1100, 'a')); },
       {{"problem: 'Path' is 1103 characters long: " + tooLong}}},
      {"not ANSI", [](const std::string&) { SetWideInstallFolder(L"C:\\Scanners\\\u03A9mega"); },
       {{"problem: Characters outside the ANSI code page in 'Path' (REG_SZ: C:\\Scanners\\<U+03A9>mega)",
         "starts no scanner from it"}}},
  };
  for (const auto& c : cases) {
    SetInstallFolder(ScannerFolder());
    c.apply(work_);
    const std::vector<std::string> problems = Problems("doctor", 1);
    ASSERT_EQ(problems.size(), c.expected.size()) << c.setUp << "\n" << ::testing::PrintToString(problems);
    for (size_t i = 0; i < problems.size(); ++i)
      for (const std::string& part : c.expected[i])
        EXPECT_NE(problems[i].find(part), std::string::npos) << c.setUp << ": " << problems[i];
  }
}

// The answer file goes into the temporary folder; the plug-in uses its
// Unicode name, so a name ANSI cannot hold is fine.
TEST_F(DoctorTest, NamesTheProblemWithTheTemporaryFolder) {
  WriteFileBytes(Path("file.txt"), "not a folder");
  const std::wstring work(work_.begin(), work_.end());  // ASCII
  const std::wstring unicode = work + L"\\\u03A9temp";
  ASSERT_TRUE(CreateDirectoryW(unicode.c_str(), nullptr));
  const struct {
    std::wstring folder;
    std::string problem;
  } cases[] = {
      {work + L"\\nowhere", "problem: the temporary folder " + work_ + "\\nowhere\\ (from TMP or TEMP) does not exist"},
      {work + L"\\file.txt", "problem: the temporary folder " + work_ + "\\file.txt\\ (from TMP or TEMP) is a file"},
      {unicode, ""},
  };
  for (const auto& c : cases) {
    const Outcome outcome = Host(L"doctor", {L"TMP=" + c.folder, L"TEMP=" + c.folder});
    std::vector<std::string> problems;
    for (const std::string& line : Lines(outcome.output))
      if (line.rfind("problem: ", 0) == 0) problems.push_back(line);
    if (c.problem.empty()) {
      EXPECT_EQ(outcome.exitCode, 0u) << outcome.output;
      EXPECT_NE(outcome.output.find("ok: the temporary folder " + work_ + "\\<U+03A9>temp\\ is writable"),
                std::string::npos)
          << outcome.output;
      continue;
    }
    EXPECT_EQ(outcome.exitCode, 1u) << outcome.output;
    ASSERT_EQ(problems.size(), 1u) << outcome.output;
    EXPECT_EQ(problems[0].find(c.problem), 0u) << problems[0];
    EXPECT_NE(problems[0].find("so every check fails"), std::string::npos) << problems[0];
  }
  EXPECT_TRUE(RemoveDirectoryW(unicode.c_str())) << "the probe file stayed: error " << GetLastError();
}

TEST_F(DoctorTest, NamesAReportThatCannotBeRemovedAndAMissingPlugin) {
  WriteFileBytes(Path("tirvex.log"), "old report");
  ASSERT_TRUE(SetFileAttributesA(Path("tirvex.log").c_str(), FILE_ATTRIBUTE_READONLY));
  std::vector<std::string> problems = Problems("doctor", 1);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].find("problem: tirvex.log in the current directory is read-only"), 0u) << problems[0];

  ASSERT_TRUE(SetFileAttributesA(Path("tirvex.log").c_str(), FILE_ATTRIBUTE_NORMAL));
  {
    // Even sharing deletion, a holder keeps the file: a removal only marks it.
    const win32::UniqueHandle held(CreateFileA(Path("tirvex.log").c_str(), GENERIC_READ,
                                               FILE_SHARE_DELETE | FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                               OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(held);
    problems = Problems("doctor", 1);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].find("problem: tirvex.log in the current directory is held open by another program"), 0u)
        << problems[0];
  }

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
  WriteFileBytes(Path("scanner-script.txt"), "clean\n");
  outcome = Host("doctor");
  EXPECT_EQ(outcome.exitCode, 0u) << outcome.output;
  EXPECT_TRUE(HasText(outcome.output, "ok: the scanner does not report its engine")) << outcome.output;
}

}  // namespace
}  // namespace tirvex::tools_test
