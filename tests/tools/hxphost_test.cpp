// hxphost.exe end to end: the built plug-in, the mdl32cli scanner.
#include <windows.h>
#include <aclapi.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "common/win32/unique_any.h"
#include "hxphost/private_folder.h"
#include "tests/tools/tool_fixture.h"
#include "engines/builtin/test_file.h"

namespace tirvex::tools_test {
namespace {

using mdl32cli::TestFileText;

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

constexpr char kSummaryStart[] = "----------- summary -----------";

// The lines before check's or cure's summary: one per file.
std::vector<std::string> FileLines(const std::string& output) {
  std::vector<std::string> lines = Lines(output);
  const auto summary = std::find(lines.begin(), lines.end(), kSummaryStart);
  EXPECT_NE(summary, lines.end()) << "no summary in\n" << output;
  lines.erase(summary, lines.end());
  return lines;
}

// The summary's lines without its time, which varies.
std::vector<std::string> Summary(const std::string& output) {
  std::vector<std::string> lines = Lines(output);
  auto summary = std::find(lines.begin(), lines.end(), kSummaryStart);
  if (summary == lines.end()) return {};
  lines.erase(lines.begin(), summary + 1);
  EXPECT_FALSE(lines.empty());
  if (!lines.empty()) {
    EXPECT_EQ(lines.back().rfind("time:       ", 0), 0u) << lines.back();
    EXPECT_EQ(lines.back().substr(lines.back().size() - 2), " s") << lines.back();
    lines.pop_back();
  }
  return lines;
}

TEST_F(ToolTest, InfoShowsIdentityAndServices) {
  const Outcome info = Host("info");
  EXPECT_EQ(info.exitCode, 0u) << info.output;
  const std::vector<std::string> lines = Lines(info.output);
  ASSERT_EQ(lines.size(), 9u) << info.output;  // then hxphost's and the scanner's versions
  EXPECT_EQ(lines[1], "name:           Tirvex 95(test version)");
  EXPECT_EQ(lines[2], "version:        0.1");
  EXPECT_EQ(lines[3], "status:         RESULT_OK (0)");
  EXPECT_EQ(lines[4], "FileChecking:   RESULT_OK (0)");
  EXPECT_EQ(lines[5], "MemoryChecking: RESULT_NOT_SUPPORTED (-1)");
  EXPECT_EQ(lines[6], "StreamChecking: RESULT_NOT_SUPPORTED (-1)");
}

// A host command line and the lines and exit status it must give.
struct HostRun {
  const char* name;
  std::string arguments;
  DWORD exitCode;
  std::vector<std::string> lines;
};
void PrintTo(const HostRun& c, std::ostream* out) { *out << c.name; }  // the case name in messages

const char kCleanLine[] = "clean.txt: RESULT_OK (0) clean";
const char kBlanksVirusLine[] = "name with blanks.com: RESULT_VIRUS (1) virus found: EICAR-Test-File";
const char kInfectedLine[] = "infected.com: RESULT_VIRUS (1) virus found: EICAR-Test-File";
// A file that is not there: the scanner's reason, from its report. The
// plug-in hands a name that begins with '-' over as .\NAME, the same file.
std::string NoVerdict(const std::string& name) {
  return name + ": RESULT_FAILED (-3) no verdict: Could not open " + (name[0] == '-' ? ".\\" : "") + name +
         " (error 2: File not found)";
}

class CheckLinesTest : public ToolTest, public ::testing::WithParamInterface<HostRun> {};

TEST_P(CheckLinesTest, CheckGivesALinePerFileAndTheWorstStatus) {
  WriteFileBytes(Path("clean.txt"), "nothing to see\r\n");
  WriteFileBytes(Path("name with blanks.com"), TestFileText());
  const Outcome outcome = Host(GetParam().arguments);
  EXPECT_EQ(outcome.exitCode, GetParam().exitCode) << outcome.output;
  EXPECT_EQ(FileLines(outcome.output), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Host, CheckLinesTest,
    ::testing::Values(
        HostRun{"clean", "check clean.txt", 0, {kCleanLine}},
        HostRun{"virus", "check \"name with blanks.com\"", 1, {kBlanksVirusLine}},
        HostRun{"missing", "check missing.txt", 2, {NoVerdict("missing.txt")}},
        HostRun{"failure_is_worst", "check missing.txt \"name with blanks.com\" clean.txt", 2,
                {NoVerdict("missing.txt"), kBlanksVirusLine, kCleanLine}},
        HostRun{"virus_is_worse_than_clean", "check clean.txt \"name with blanks.com\"", 1,
                {kCleanLine, kBlanksVirusLine}}),
    CaseName());

class ArgumentsAreFilesTest : public ToolTest, public ::testing::WithParamInterface<HostRun> {};

TEST_P(ArgumentsAreFilesTest, AfterTheCommandEveryArgumentIsAFile) {
  WriteFileBytes(Path("infected.com"), TestFileText());
  WriteFileBytes(Path("-x"), TestFileText());  // named like an option, and infected
  // Named like the scanner's own options: neither may name the report or cure.
  WriteFileBytes(Path("-p=notes.txt"), "clean text\r\n");
  WriteFileBytes(Path("notes.txt"), "the user's own notes\r\n");
  WriteFileBytes(Path("-di"), TestFileText());
  const Outcome outcome = Host(GetParam().arguments);
  EXPECT_EQ(outcome.exitCode, GetParam().exitCode) << outcome.output;
  EXPECT_EQ(FileLines(outcome.output), GetParam().lines);
  EXPECT_EQ(ReadFileBytes(Path("infected.com")), TestFileText());
  EXPECT_EQ(ReadFileBytes(Path("notes.txt")), "the user's own notes\r\n");
  EXPECT_EQ(ReadFileBytes(Path("-di")), TestFileText()) << "a check never cures";
}

INSTANTIATE_TEST_SUITE_P(
    Host, ArgumentsAreFilesTest,
    ::testing::Values(
        HostRun{"short_help", "check infected.com -h", 2, {kInfectedLine, NoVerdict("-h")}},  // there is no file "-h"
        HostRun{"long_help", "check infected.com --help", 2, {kInfectedLine, NoVerdict("--help")}},
        HostRun{"slash_help", "check infected.com /?", 2, {kInfectedLine, "/?: no file matches"}},  // a pattern
        HostRun{"dash_name", "check -x", 1, {"-x: RESULT_VIRUS (1) virus found: EICAR-Test-File"}},
        HostRun{"report_option_name", "check -p=notes.txt", 0, {"-p=notes.txt: RESULT_OK (0) clean"}},
        HostRun{"cure_option_name", "check -di", 1, {"-di: RESULT_VIRUS (1) virus found: EICAR-Test-File"}},
        HostRun{"plugin_option", "check infected.com --plugin nothing.hxp", 2,
                {kInfectedLine, NoVerdict("--plugin"), NoVerdict("nothing.hxp")}},
        // "--" right after the command is skipped, only the first one
        HostRun{"double_dash_after_the_command", "check -- --help", 2, {NoVerdict("--help")}},
        HostRun{"second_double_dash", "check -- --", 2, {NoVerdict("--")}},
        HostRun{"double_dash_before_the_command", "-- check --", 2, {NoVerdict("--")}},
        HostRun{"double_dash_then_a_file", "-- check infected.com", 1, {kInfectedLine}},
        HostRun{"cure_of_an_option_name", "cure --plugin", 2,
                {"--plugin: RESULT_NOT_CURED (-2) no verdict on the re-check: "
                 "Could not open .\\--plugin (error 2: File not found)"}}),
    CaseName());

// A wide command line with "Ω.com" in it, and the lines it must give.
struct WideHostRun {
  const char* name;
  std::wstring arguments;
  std::vector<std::string> lines;
};
void PrintTo(const WideHostRun& c, std::ostream* out) { *out << c.name; }  // the case name in messages

const wchar_t kOmegaName[] = L"\u03A9.com";
const char kOmegaRefused[] =
    "<U+03A9>.com: cannot be handed to the plug-in: it holds characters outside the ANSI code page";

class NotAnsiNameTest : public ToolTest, public ::testing::WithParamInterface<WideHostRun> {};

// "Ω.com" beside an infected "O.com": a best-fit conversion would hand the
// plug-in "O.com", and a cure would empty it.
TEST_P(NotAnsiNameTest, ANameTheAnsiCodePageCannotHoldGetsNoOtherFilesVerdict) {
  BOOL approximated = FALSE;
  char ansi[16];
  if (WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, kOmegaName, -1, ansi, sizeof ansi, nullptr,
                          &approximated) > 0 && !approximated)
    GTEST_SKIP() << "the ANSI code page " << GetACP() << " holds the name";
  WriteFileBytes(Path("O.com"), TestFileText());
  WriteFileBytes(Path("clean.txt"), "text");
  const Outcome outcome = Host(GetParam().arguments);
  EXPECT_EQ(outcome.exitCode, 2u) << outcome.output;
  EXPECT_EQ(FileLines(outcome.output), GetParam().lines) << outcome.output;
  EXPECT_EQ(ReadFileBytes(Path("O.com")), TestFileText());
}

INSTANTIATE_TEST_SUITE_P(
    Host, NotAnsiNameTest,
    ::testing::Values(
        WideHostRun{"check_alone", std::wstring(L"check ") + kOmegaName, {kOmegaRefused}},
        WideHostRun{"check_before_a_clean_file", std::wstring(L"check ") + kOmegaName + L" clean.txt",
                    {kOmegaRefused, kCleanLine}},
        WideHostRun{"cure_after_a_clean_file", std::wstring(L"cure clean.txt ") + kOmegaName,
                    {"clean.txt: RESULT_OK (0) nothing to cure (clean)", kOmegaRefused}}),
    CaseName());

TEST_F(ToolTest, CureThenCheckFindsTheFileClean) {
  WriteFileBytes(Path("eicar.com"), TestFileText());
  WriteFileBytes(Path("clean.txt"), "text");
  const Outcome cure = Host("cure eicar.com clean.txt");
  EXPECT_EQ(cure.exitCode, 0u) << cure.output;
  EXPECT_EQ(FileLines(cure.output), (std::vector<std::string>{
                                    "eicar.com: RESULT_VIRUS (1) a virus was found and cured",
                                    "clean.txt: RESULT_OK (0) nothing to cure (clean)"}));
  EXPECT_EQ(ReadFileBytes(Path("eicar.com")), "");
  EXPECT_EQ(ReadFileBytes(Path("clean.txt")), "text");
  EXPECT_EQ(FolderEntries(work_), (std::vector<std::string>{"clean.txt", "eicar.com", "tirvex.log"}));

  const Outcome recheck = Host("check eicar.com");
  EXPECT_EQ(recheck.exitCode, 0u);
  EXPECT_EQ(FileLines(recheck.output), std::vector<std::string>{"eicar.com: RESULT_OK (0) clean"});
}

// A small tree for folders, patterns and -r. "a.com" sorts before "B.txt"
// only when letter case is set aside; "notes.comx" is no match for "*.com".
class TreeTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(CreateDirectoryA(Path("sub").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA(Path("sub\\Deeper").c_str(), nullptr));
    WriteFileBytes(Path("a.com"), TestFileText());
    WriteFileBytes(Path("B.txt"), "clean\r\n");
    WriteFileBytes(Path("notes.comx"), "clean\r\n");
    WriteFileBytes(Path("sub\\c.com"), "clean\r\n");
    WriteFileBytes(Path("sub\\Deeper\\d.txt"), TestFileText());
    WriteFileBytes(Path("sub\\Deeper\\notes"), "clean\r\n");
  }
};

const char kVirusName[] = ": RESULT_VIRUS (1) virus found: EICAR-Test-File";
const char kClean[] = ": RESULT_OK (0) clean";

class TreeRunTest : public TreeTest, public ::testing::WithParamInterface<HostRun> {};

TEST_P(TreeRunTest, FoldersAndPatternsBecomeTheirFilesInAStableOrder) {
  const Outcome outcome = Host(InWork(GetParam().arguments));
  EXPECT_EQ(outcome.exitCode, GetParam().exitCode) << outcome.output;
  std::vector<std::string> lines = GetParam().lines;
  for (std::string& line : lines) line = InWork(line);
  EXPECT_EQ(FileLines(outcome.output), lines);
  EXPECT_EQ(ReadFileBytes(Path("a.com")), TestFileText()) << "a check never cures";
}

INSTANTIATE_TEST_SUITE_P(
    Host, TreeRunTest,
    ::testing::Values(
        HostRun{"folder", "check .", 1,
                {std::string(".\\a.com") + kVirusName, std::string(".\\B.txt") + kClean,
                 std::string(".\\notes.comx") + kClean}},
        HostRun{"folder_with_a_separator", "check sub\\", 0, {std::string("sub\\c.com") + kClean}},
        HostRun{"full_path", "check %WORK%\\sub", 0, {std::string("%WORK%\\sub\\c.com") + kClean}},
        HostRun{"star", "check *.com", 1, {std::string("a.com") + kVirusName}},
        HostRun{"question_mark", "check ?.txt sub\\?.com", 0,
                {std::string("B.txt") + kClean, std::string("sub\\c.com") + kClean}},
        HostRun{"star_dot_star", "check sub\\Deeper\\*.* sub\\Deeper\\*.", 1,  // as cmd.exe: also a dotless name
                {std::string("sub\\Deeper\\d.txt") + kVirusName, std::string("sub\\Deeper\\notes") + kClean,
                 std::string("sub\\Deeper\\notes") + kClean}},
        HostRun{"no_match", "check *.exe B.txt", 2, {"*.exe: no file matches", std::string("B.txt") + kClean}},
        HostRun{"recursive_folder", "-r check .", 1,
                {std::string(".\\a.com") + kVirusName, std::string(".\\B.txt") + kClean,
                 std::string(".\\notes.comx") + kClean, std::string(".\\sub\\c.com") + kClean,
                 std::string(".\\sub\\Deeper\\d.txt") + kVirusName, std::string(".\\sub\\Deeper\\notes") + kClean}},
        HostRun{"recursive_pattern", "-r check *.txt", 1,
                {std::string("B.txt") + kClean, std::string("sub\\Deeper\\d.txt") + kVirusName}},
        HostRun{"infected_only", "--infected -r check .", 1,
                {std::string(".\\a.com") + kVirusName, std::string(".\\sub\\Deeper\\d.txt") + kVirusName}},
        HostRun{"r_after_the_command_is_a_file", "check -r", 2, {NoVerdict("-r")}}),
    CaseName());

TEST_F(TreeTest, SummaryCountsEachKindOfResult) {
  Outcome outcome = Host("-r check . missing.txt");
  EXPECT_EQ(outcome.exitCode, 2u) << outcome.output;
  EXPECT_EQ(Summary(outcome.output), (std::vector<std::string>{"files:      7", "clean:      4", "infected:   2",
                                                               "cured:      0", "no verdict: 1"}));

  // --infected leaves lines out, never counts; the report the check left
  // in the folder is no file to check.
  ASSERT_TRUE(FileExists(Path("tirvex.log")));
  ASSERT_TRUE(SetFileAttributesA(Path("a.com").c_str(), FILE_ATTRIBUTE_READONLY));
  outcome = Host("--infected -r cure .");
  EXPECT_EQ(outcome.exitCode, 1u) << outcome.output;
  EXPECT_EQ(FileLines(outcome.output),
            (std::vector<std::string>{".\\a.com: RESULT_NOT_CURED (-2) still infected: EICAR-Test-File; the cure run: "
                                      "Could not cure .\\a.com: the file is read-only",
                                      ".\\sub\\Deeper\\d.txt: RESULT_VIRUS (1) a virus was found and cured"}));
  EXPECT_EQ(Summary(outcome.output), (std::vector<std::string>{"files:      6", "clean:      4", "infected:   1",
                                                               "cured:      1", "no verdict: 0"}));
  EXPECT_EQ(ReadFileBytes(Path("sub\\Deeper\\d.txt")), "");
}

// ctest's "links" fixture makes C:\tirvex-links\tree with Unix links in it,
// both pointing at an infected file outside the tree: one to a folder (in
// sub), which Wine lists as a reparse point, and one to a file, which Wine
// lists as a plain file. The walk takes what the listing proves: the folder
// link is not entered; the file link, a file as far as the listing tells,
// is checked by its own name (on Windows its symbolic-link tag makes it a link).
TEST_F(ToolTest, RecursionFollowsNoLink) {
  const std::string links = "C:\\tirvex-links", tree = links + "\\tree";
  if (!FileExists(tree + "\\sub")) GTEST_SKIP() << "run through ctest, which makes " << tree;
  WriteFileBytes(links + "\\real\\target.com", TestFileText());
  WriteFileBytes(tree + "\\a.txt", "clean\r\n");
  WriteFileBytes(tree + "\\sub\\b.txt", "clean\r\n");
  const Outcome outcome = Host("-r check " + tree);
  EXPECT_EQ(outcome.exitCode, 1u) << outcome.output;
  EXPECT_EQ(FileLines(outcome.output),
            (std::vector<std::string>{tree + "\\a.txt" + kClean, tree + "\\file-link.com" + kVirusName,
                                      tree + "\\sub\\b.txt" + kClean}));
  EXPECT_EQ(Summary(outcome.output), (std::vector<std::string>{"files:      3", "clean:      2", "infected:   1",
                                                               "cured:      0", "no verdict: 0",
                                                               "links not followed: 1"}));
  // Named as an argument, a link is checked as given.
  EXPECT_EQ(FileLines(Host("check " + tree + "\\file-link.com").output),
            std::vector<std::string>{tree + "\\file-link.com" + kVirusName});
}

// Names the Win32 rules would change, made by their literal "\\?\" form: a
// trailing dot or blank dropped ("a." reaches "a"), or a device ("aux").
void WriteLiteral(const std::string& path, const std::string& bytes) {
  const std::wstring literal = L"\\\\?\\" + Widen(path);
  const win32::UniqueHandle file(CreateFileW(literal.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
  ASSERT_TRUE(file) << path << ": error " << GetLastError();
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
}
void MakeLiteralFolder(const std::string& path) {
  ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + Widen(path)).c_str(), nullptr)) << path;
}

// Each odd name beside a neighbour of the other verdict, so that a file
// checked by a name that reaches its neighbour or a device shows.
class RewrittenNamesTest : public ToolTest, public ::testing::WithParamInterface<HostRun> {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    if (HasFatalFailure()) return;
    const std::string t = Path("t"), virus = TestFileText();
    ASSERT_TRUE(CreateDirectoryA(t.c_str(), nullptr));
    for (const auto& [name, bytes] : {std::pair{"a", "clean"}, {"a.", virus.c_str()}, {"b", virus.c_str()},
                                      {"b ", "clean"}, {"aux", virus.c_str()}, {"nul", "clean"},
                                      {"COM1", virus.c_str()}})
      WriteLiteral(t + "\\" + name, bytes);
    MakeLiteralFolder(t + "\\lone.");
    WriteLiteral(t + "\\lone.\\z.txt", virus);
    MakeLiteralFolder(t + "\\sub");
    MakeLiteralFolder(t + "\\sub.");
    WriteLiteral(t + "\\sub\\x.txt", "clean");
    WriteLiteral(t + "\\sub.\\y.txt", virus);
  }
};

TEST_P(RewrittenNamesTest, EachFileIsCheckedByItsOwnName) {
  const Outcome outcome = Host(GetParam().arguments);
  EXPECT_EQ(outcome.exitCode, GetParam().exitCode) << outcome.output;
  EXPECT_EQ(FileLines(outcome.output), GetParam().lines);
  const std::string files = std::to_string(GetParam().lines.size());
  EXPECT_EQ(Summary(outcome.output).front(), "files:      " + files) << "and no link counted:\n" << outcome.output;
  EXPECT_EQ(Summary(outcome.output).back(), "no verdict: 0") << "and no link counted:\n" << outcome.output;
}

std::vector<std::string> RewrittenNameLines(bool recursive) {
  std::vector<std::string> lines = {"t\\a" + std::string(kClean),   "t\\a." + std::string(kVirusName),
                                    "t\\aux" + std::string(kVirusName), "t\\b" + std::string(kVirusName),
                                    "t\\b " + std::string(kClean),  "t\\COM1" + std::string(kVirusName),
                                    "t\\nul" + std::string(kClean)};
  if (recursive)
    lines.insert(lines.end(), {"t\\lone.\\z.txt" + std::string(kVirusName), "t\\sub\\x.txt" + std::string(kClean),
                               "t\\sub.\\y.txt" + std::string(kVirusName)});
  return lines;
}

INSTANTIATE_TEST_SUITE_P(Host, RewrittenNamesTest,
                         ::testing::Values(HostRun{"folder", "check t", 1, RewrittenNameLines(false)},
                                           HostRun{"recursive", "-r check t", 1, RewrittenNameLines(true)},
                                           HostRun{"pattern", "-r check t\\a*", 1,
                                                   {"t\\a" + std::string(kClean), "t\\a." + std::string(kVirusName),
                                                    "t\\aux" + std::string(kVirusName)}}),
                         CaseName());

// Folders whose names end in blanks or dots, or are only dots, each holding
// the test file: walked by the names the listing gave, never taken for links.
TEST_F(ToolTest, FoldersNamedWithTrailingBlanksOrDotsAreWalked) {
  const std::string t = Path("t"), virus = TestFileText();
  ASSERT_TRUE(CreateDirectoryA(t.c_str(), nullptr));
  const std::vector<std::string> folders = {"...", "v  ", "w .", "x ", "y..", "z. "};
  std::vector<std::string> lines;
  for (const std::string& folder : folders) {
    MakeLiteralFolder(t + "\\" + folder);
    WriteLiteral(t + "\\" + folder + "\\v.com", virus);
    lines.push_back("t\\" + folder + "\\v.com" + kVirusName);
  }
  const Outcome outcome = Host("-r check t");
  EXPECT_EQ(outcome.exitCode, 1u) << outcome.output;
  EXPECT_EQ(FileLines(outcome.output), lines);
  EXPECT_EQ(Summary(outcome.output), (std::vector<std::string>{"files:      6", "clean:      0", "infected:   6",
                                                               "cured:      0", "no verdict: 0"}));
  // Such a folder as the argument, as typed and in its "\\?\" form.
  for (const std::string& argument : {std::string("t\\y.."), "\\\\?\\" + t + "\\y..", std::string("t\\...")}) {
    const Outcome one = Host("-r check \"" + argument + "\"");
    EXPECT_EQ(one.exitCode, 1u) << argument << "\n" << one.output;
    EXPECT_EQ(Summary(one.output).at(2), "infected:   1") << argument << "\n" << one.output;
  }
}

// "tr" holds a clean v.com, "tr." an infected one: every way of naming the
// second gets the second's verdict under its own name.
TEST_F(ToolTest, AGivenNameIsCheckedAsItIsWritten) {
  MakeLiteralFolder(Path("tr"));
  MakeLiteralFolder(Path("tr."));
  WriteLiteral(Path("tr\\v.com"), "clean");
  WriteLiteral(Path("tr.\\v.com"), TestFileText());
  for (const std::string arguments : {"check tr.\\v.com", "-r check tr.", "check tr.\\*.com", "check .\\tr.\\v.com",
                                      "check tr\\..\\tr.\\v.com"}) {
    const Outcome outcome = Host(arguments);
    EXPECT_EQ(outcome.exitCode, 1u) << arguments << "\n" << outcome.output;
    const std::vector<std::string> lines = FileLines(outcome.output);
    ASSERT_EQ(lines.size(), 1u) << arguments << "\n" << outcome.output;
    EXPECT_NE(lines[0].find("tr.\\v.com" + std::string(kVirusName)), std::string::npos) << arguments << "\n"
                                                                                          << lines[0];
  }
  EXPECT_EQ(FileLines(Host("check tr\\v.com").output), std::vector<std::string>{"tr\\v.com" + std::string(kClean)});
}

// A name holding a newline and a forged result line prints as one line
// (ctest's "links" fixture makes it: Wine's CreateFileW refuses such names).
TEST_F(ToolTest, ControlCharactersInANameAreEscaped) {
  const std::string folder = "C:\\tirvex-links\\control";
  if (!FileExists(folder)) GTEST_SKIP() << "run through ctest, which makes " << folder;
  const Outcome outcome = Host("check " + folder);
  const std::vector<std::string> lines = FileLines(outcome.output);
  ASSERT_EQ(lines.size(), 1u) << outcome.output;
  EXPECT_EQ(lines[0].rfind(folder + "\\evil<U+000A>forged.com: RESULT_OK (0) clean<U+000D><U+001B>[2K.com: ", 0), 0u)
      << lines[0];
  EXPECT_EQ(outcome.output.find_first_of("\r\x1b"), outcome.output.find("\r\n")) << outcome.output;
}

// What the walk meets but cannot have checked is a file without a verdict,
// never one left out.
TEST_F(ToolTest, AFileTheWalkCannotHaveCheckedIsNoVerdict) {
  ASSERT_TRUE(CreateDirectoryA(Path("t").c_str(), nullptr));
  WriteFileBytes(Path("t\\clean.txt"), "clean");
  WriteFileBytes(Path("t\\locked.com"), TestFileText());
  const win32::UniqueHandle held(CreateFileA(Path("t\\locked.com").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                             0, nullptr));
  ASSERT_TRUE(held);
  const Outcome outcome = Host("-r check t");
  EXPECT_EQ(outcome.exitCode, 2u) << outcome.output;
  const std::vector<std::string> lines = FileLines(outcome.output);
  ASSERT_EQ(lines.size(), 2u) << outcome.output;
  EXPECT_EQ(lines[0], "t\\clean.txt" + std::string(kClean));
  EXPECT_EQ(lines[1].rfind("t\\locked.com: ", 0), 0u) << lines[1];
  EXPECT_NE(lines[1].find("Sharing violation"), std::string::npos) << lines[1];
  EXPECT_EQ(Summary(outcome.output),
            (std::vector<std::string>{"files:      2", "clean:      1", "infected:   0", "cured:      0",
                                      "no verdict: 1"}));
}

// Two hosts check in the same folder at once. Each file's reason names the
// file, so a line that shows the other host's report, or none, tells.
TEST_F(ToolTest, NeverShowsAnotherHostsReport) {
  constexpr int kFiles = 25;
  std::string first = "check", second = "check";
  std::vector<std::string> firstLines, secondLines;
  for (int i = 0; i < kFiles; ++i) {
    for (auto [arguments, lines, name] : {std::tuple{&first, &firstLines, "first-" + std::to_string(i)},
                                          std::tuple{&second, &secondLines, "second-" + std::to_string(i)}}) {
      *arguments += " " + name;
      lines->push_back(NoVerdict(name));
    }
  }
  Outcome secondOutcome;
  std::thread other([&] { secondOutcome = Host(second); });
  const Outcome firstOutcome = Host(first);
  other.join();
  EXPECT_EQ(FileLines(firstOutcome.output), firstLines);
  EXPECT_EQ(FileLines(secondOutcome.output), secondLines);
}

// A folder of a few dozen files for -j, clean and infected, one deeper, and
// two names that are not there (one named like an option), whose reasons
// name them as the plug-in was handed them.
class WorkersTest : public ToolTest {
 protected:
  static constexpr char kArguments[] = "-r check tree gone.txt -gone.com";

  void MakeTree() {
    CreateDirectoryA(Path("tree").c_str(), nullptr);
    CreateDirectoryA(Path("tree\\sub").c_str(), nullptr);
    for (int i = 0; i < 40; ++i) {
      const std::string name = Path(std::string(i >= 30 ? "tree\\sub\\" : "tree\\") + "f" + std::to_string(i) +
                                    (i % 5 == 0 ? ".com" : ".txt"));
      WriteFileBytes(name, i % 5 == 0 ? TestFileText() : "clean " + std::to_string(i) + "\r\n");
    }
  }

  // A temporary folder of the test's own, for the workers' folders.
  std::vector<std::wstring> OwnTemp() {
    const std::string temp = Path("temp");
    CreateDirectoryA(temp.c_str(), nullptr);
    return {L"TMP=" + Widen(temp), L"TEMP=" + Widen(temp)};
  }
};

class WorkersSameAsOneTest : public WorkersTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(WorkersSameAsOneTest, GiveTheLinesCountsAndStatusOfOneProcess) {
  const std::string command = GetParam();
  MakeTree();
  const Outcome one = Host("-j 1 " + command);
  MakeTree();  // a cure emptied the infected files
  const Outcome four = Host(Widen("-j 4 " + command), OwnTemp());
  EXPECT_EQ(one.exitCode, 2u) << one.output;
  EXPECT_EQ(four.exitCode, one.exitCode) << four.output;
  EXPECT_EQ(FileLines(four.output).size(), 42u) << four.output;
  EXPECT_EQ(FileLines(four.output), FileLines(one.output));
  EXPECT_EQ(Summary(four.output), Summary(one.output));
  EXPECT_EQ(FolderEntries(Path("temp")), std::vector<std::string>{}) << "a worker's folder was left";
}

INSTANTIATE_TEST_SUITE_P(Host, WorkersSameAsOneTest,
                         ::testing::Values("-r check tree gone.txt -gone.com", "-r cure tree gone.txt -gone.com"));

// Our descendants as they come and go, seen from process snapshots taken
// without pause while a host runs: hxphost (1), its workers (2) and their
// scanners (3). Each is held open, to tell afterwards whether it still runs.
class Descendants {
 public:
  // `killAWorker`: the first worker seen with a scanner running is ended.
  explicit Descendants(bool killAWorker) : killAWorker_(killAWorker), watcher_([this] { Watch(); }) {}
  ~Descendants() { Stop(); }

  void Stop() {
    stop_ = true;
    if (watcher_.joinable()) watcher_.join();
  }
  unsigned workers() const { return seen_[2]; }
  bool killed() const { return killed_; }
  // How many of them still run.
  unsigned running() const {
    unsigned count = 0;
    for (const auto& [pid, held] : held_)
      if (WaitForSingleObject(held.get(), 0) == WAIT_TIMEOUT) ++count;
    return count;
  }

 private:
  void Watch() {
    const DWORD self = GetCurrentProcessId();
    while (!stop_) {
      const win32::UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
      std::map<DWORD, std::pair<DWORD, std::string>> processes;  // pid: parent, name
      PROCESSENTRY32 entry = {};
      entry.dwSize = sizeof entry;
      for (BOOL more = snapshot && Process32First(snapshot.get(), &entry); more;
           more = Process32Next(snapshot.get(), &entry))
        processes[entry.th32ProcessID] = {entry.th32ParentProcessID, entry.szExeFile};
      for (const auto& [pid, process] : processes) {
        int depth = 1;
        for (DWORD up = process.first; up != self && depth < 4; ++depth) {
          const auto parent = processes.find(up);
          if (parent == processes.end()) break;
          up = parent->second.first;
        }
        if (depth > 3 || (depth == 1 && process.first != self)) continue;
        if (!Ours(depth, process.second) || held_.count(pid) > 0) continue;
        win32::UniqueHandle held(OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, pid));
        if (!held) continue;
        ++seen_[depth];
        if (depth == 3 && killAWorker_ && !killed_) {
          const win32::UniqueHandle worker(OpenProcess(PROCESS_TERMINATE, FALSE, process.first));
          killed_ = worker && TerminateProcess(worker.get(), 9);
        }
        held_.emplace(pid, std::move(held));
      }
      Sleep(2);
    }
  }

  static bool Ours(int depth, const std::string& name) {
    return _stricmp(name.c_str(), depth == 3 ? "mdl32cli.exe" : "hxphost.exe") == 0;
  }

  const bool killAWorker_;
  std::atomic<bool> stop_{false};
  bool killed_ = false;
  unsigned seen_[4] = {};
  std::map<DWORD, win32::UniqueHandle> held_;
  std::thread watcher_;
};

class WorkerEndsTest : public WorkersTest, public ::testing::WithParamInterface<bool> {};

// A worker ended from outside (by its PID, in the middle of a check), or
// that exits of itself between files: the files it held are no verdict
// and none is lost, the others as ever, and nothing is left running.
TEST_P(WorkerEndsTest, AWorkersFilesAreNoVerdictAndNothingIsLeft) {
  const bool kill = GetParam();
  MakeTree();
  const std::vector<std::string> one = FileLines(Host(std::string("-j 1 ") + kArguments).output);
  std::vector<std::wstring> variables = OwnTemp();
  if (!kill) variables.push_back(L"HXPHOST_TEST_WORKER_EXIT_AFTER=6");
  Descendants descendants(kill);
  const Outcome four = Host(Widen(std::string("-j 4 ") + kArguments), variables);
  descendants.Stop();
  EXPECT_EQ(four.exitCode, 2u) << four.output;
  const std::vector<std::string> lines = FileLines(four.output);
  ASSERT_EQ(lines.size(), one.size()) << four.output;
  unsigned ended = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] == one[i]) continue;
    EXPECT_EQ(lines[i], one[i].substr(0, one[i].find(": ")) +
                            ": RESULT_FAILED (-3) no verdict: its worker ended before it gave a verdict");
    ++ended;
  }
  EXPECT_GE(ended, 1u) << four.output;
  EXPECT_EQ(Summary(four.output).back(), "no verdict: " + std::to_string(ended + 2)) << four.output;
  if (kill) {
    EXPECT_TRUE(descendants.killed()) << "no worker was seen with a scanner running";
  }
  EXPECT_GE(descendants.workers(), 2u);
  EXPECT_EQ(descendants.running(), 0u) << "a worker or a scanner outlived the run";
  EXPECT_EQ(FolderEntries(Path("temp")), std::vector<std::string>{}) << "a worker's folder was left";
}

INSTANTIATE_TEST_SUITE_P(Host, WorkerEndsTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "killed_by_its_pid" : "exits_between_files";
                         });

// A worker's folder: only this user may open it, under a new name each
// time, and it goes with what is in it.
TEST(PrivateFolderTest, IsOwnerOnlyNewAndRemovedWhole) {
  hxphost::PrivateFolder folder, other;
  ASSERT_TRUE(folder.Make());
  ASSERT_TRUE(other.Make());
  EXPECT_NE(folder.path(), other.path());
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_EQ(GetNamedSecurityInfoW(folder.path().c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                  nullptr, &dacl, nullptr, &descriptor),
            static_cast<DWORD>(ERROR_SUCCESS));
  const std::unique_ptr<void, decltype(&LocalFree)> freed(descriptor, &LocalFree);
  // Wine keeps no folder's ACL as made but derives one from its Unix mode:
  // 0700 shows as this user and SYSTEM, and unprotected. Windows keeps ours.
  const bool wine = GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  ASSERT_TRUE(GetSecurityDescriptorControl(descriptor, &control, &revision));
  if (!wine) {
    EXPECT_NE(control & SE_DACL_PROTECTED, 0) << "the temporary folder's own entries would be inherited";
  }
  ASSERT_NE(dacl, nullptr) << "no DACL: everybody may open it";
  win32::UniqueHandle token;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.put()));
  unsigned char user[256];
  DWORD size = 0;
  ASSERT_TRUE(GetTokenInformation(token.get(), TokenUser, user, sizeof user, &size));
  unsigned char system[SECURITY_MAX_SID_SIZE];
  size = sizeof system;
  ASSERT_TRUE(CreateWellKnownSid(WinLocalSystemSid, nullptr, system, &size));
  unsigned users = 0;
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    ACCESS_ALLOWED_ACE* ace = nullptr;
    ASSERT_TRUE(GetAce(dacl, i, reinterpret_cast<void**>(&ace)));
    EXPECT_EQ(ace->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
    if (EqualSid(&ace->SidStart, reinterpret_cast<TOKEN_USER*>(user)->User.Sid)) ++users;
    else EXPECT_TRUE(wine && EqualSid(&ace->SidStart, system)) << "an entry for somebody else";
  }
  EXPECT_EQ(users, 1u);

  const std::wstring path = folder.path();
  win32::UniqueHandle file(CreateFileW((path + L"\\tirvex.log").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                       0, nullptr));
  ASSERT_TRUE(file);
  file.reset();
  folder.Remove();
  EXPECT_EQ(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES);
}

// A check that stops before any scanner starts leaves an older report in
// place: its reason is not this file's.
TEST_F(ToolTest, AnOldReportIsNeverShownAsTheReason) {
  WriteFileBytes(Path("clean.txt"), "text");
  WriteFileBytes(Path("tirvex.log"), "Sweeping 1 file(s)...\r\nCould not open old.txt (error 2: File not found)\r\n");
  DeleteInstallValue();
  const Outcome outcome = Host("check clean.txt");
  EXPECT_EQ(outcome.exitCode, 2u) << outcome.output;
  EXPECT_EQ(FileLines(outcome.output),
            std::vector<std::string>{"clean.txt: RESULT_FAILED (-3) no verdict (run 'hxphost doctor')"});
}

// A fresh install has no mdl32cli.ini: the test file, which the demo engine
// would find, gets no verdict, and the reason says which file to write and what.
TEST_F(ToolTest, WithoutSettingsACheckGivesNoVerdictAndSaysWhatToWrite) {
  const std::string scanner = Path("scanner");
  ASSERT_TRUE(CreateDirectoryA(scanner.c_str(), nullptr));
  for (const char* file : {"mdl32cli.exe", "signatures.txt", "mdl32cli.ini.example"})
    ASSERT_TRUE(CopyFileA((ShippedScannerFolder() + "\\" + file).c_str(), (scanner + "\\" + file).c_str(), TRUE));
  SetInstallFolder(scanner);
  WriteFileBytes(Path("eicar.com"), TestFileText());
  const Outcome outcome = Host("check eicar.com");
  EXPECT_EQ(outcome.exitCode, 2u) << outcome.output;
  EXPECT_EQ(FileLines(outcome.output),
            std::vector<std::string>{"eicar.com: RESULT_FAILED (-3) no verdict: Could not use mdl32cli.ini: there is no " +
                                     scanner + "\\mdl32cli.ini, so no engine is set up: write into it the lines "
                                     "[engine], kind = clamd and servers = HOST:PORT (your clamd servers, separated by "
                                     "commas), or [engine] and kind = builtin for the demo engine, which protects "
                                     "nothing (mdl32cli.ini.example beside it shows every key)"});
}

TEST_F(ToolTest, FileThatCannotBeCuredOrReadIsSaidSo) {
  const std::string infected = TestFileText();
  WriteFileBytes(Path("read-only.com"), infected);
  ASSERT_TRUE(SetFileAttributesA(Path("read-only.com").c_str(), FILE_ATTRIBUTE_READONLY));
  const Outcome cure = Host("cure read-only.com");
  EXPECT_EQ(cure.exitCode, 1u);
  EXPECT_EQ(FileLines(cure.output), std::vector<std::string>{
                                    "read-only.com: RESULT_NOT_CURED (-2) still infected: EICAR-Test-File; the cure run: Could not cure "
                                    "read-only.com: the file is read-only"});
  EXPECT_EQ(ReadFileBytes(Path("read-only.com")), infected);

  WriteFileBytes(Path("locked.com"), infected);
  const win32::UniqueHandle held(CreateFileA(Path("locked.com").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                             0, nullptr));
  ASSERT_TRUE(held);
  const Outcome check = Host("check locked.com");
  EXPECT_EQ(check.exitCode, 2u);
  EXPECT_EQ(FileLines(check.output),
            std::vector<std::string>{
                "locked.com: RESULT_FAILED (-3) no verdict: Could not open locked.com (error 32: Sharing violation)"})
      << "the scanner's reason, from its report";
}

// The cure report's variable set from outside: by whoever starts hxphost, or
// by another host that starts the scanner itself. It names a folder in
// which a cure run makes a file anew; no file that is there is written,
// neither a user's precious.txt nor the file being cured.
TEST_F(ToolTest, ACureReportVariableFromOutsideWritesNoFileThatIsThere) {
  const std::string infected = TestFileText();
  WriteFileBytes(Path("precious.txt"), "precious");
  ASSERT_TRUE(CreateDirectoryA(Path("given").c_str(), nullptr));
  WriteFileBytes(Path("given\\cure-report.log"), "mine");
  const auto untouched = [&] {
    EXPECT_EQ(ReadFileBytes(Path("precious.txt")), "precious");
    EXPECT_EQ(ReadFileBytes(Path("given\\cure-report.log")), "mine");
  };
  const auto readOnlyInfected = [&](const std::string& name) {
    WriteFileBytes(Path(name), infected);
    ASSERT_TRUE(SetFileAttributesA(Path(name).c_str(), FILE_ATTRIBUTE_READONLY));
  };
  readOnlyInfected("r.com");
  for (const std::string value : {Path("precious.txt"), Path("r.com"), Path("given"), Path("given\\")}) {
    SCOPED_TRACE(value);
    const std::wstring variable = L"MDL32CLI_CURE_REPORT=" + Widen(value);
    const Outcome cure = Host(L"cure r.com", {variable});
    EXPECT_EQ(FileLines(cure.output),
              std::vector<std::string>{"r.com: RESULT_NOT_CURED (-2) still infected: EICAR-Test-File; the cure run: "
                                       "Could not cure r.com: the file is read-only"});
    EXPECT_EQ(ReadFileBytes(Path("r.com")), infected);
    // The scanner started by another host with that environment.
    const Outcome scanner = RunProgram(Widen(DemoScannerFolder() + "\\mdl32cli.exe"),
                                       L"mdl32cli.exe -di -p=report.txt r.com", work_, {variable});
    EXPECT_EQ(ReadFileBytes(Path("r.com")), infected);
    untouched();
  }
  // Named as the copy itself, the file being cured is still never written.
  ASSERT_TRUE(CreateDirectoryA(Path("given2").c_str(), nullptr));
  readOnlyInfected("given2\\cure-report.log");
  RunProgram(Widen(DemoScannerFolder() + "\\mdl32cli.exe"), L"mdl32cli.exe -di -p=report.txt given2\\cure-report.log",
             work_, {L"MDL32CLI_CURE_REPORT=" + Widen(Path("given2"))});
  EXPECT_EQ(ReadFileBytes(Path("given2\\cure-report.log")), infected);
  // A folder without that name gets the copy, made anew.
  ASSERT_TRUE(CreateDirectoryA(Path("fresh").c_str(), nullptr));
  RunProgram(Widen(DemoScannerFolder() + "\\mdl32cli.exe"), L"mdl32cli.exe -di -p=report.txt r.com", work_,
             {L"MDL32CLI_CURE_REPORT=" + Widen(Path("fresh"))});
  EXPECT_EQ(ReadFileBytes(Path("fresh\\cure-report.log")), ReadFileBytes(Path("report.txt")));
  for (const char* name : {"r.com", "given2\\cure-report.log"})
    SetFileAttributesA(Path(name).c_str(), FILE_ATTRIBUTE_NORMAL);
}

// A cure not cured because the re-check got no verdict says nothing of a
// virus: it counts as no verdict, with the cure run's own reason.
TEST_F(ToolTest, ACureWhoseRecheckGotNoVerdictIsNoVerdict) {
  // A folder of the report's name: no run can leave a report.
  WriteFileBytes(Path("clean.txt"), "text");
  ASSERT_TRUE(CreateDirectoryA(Path("tirvex.log").c_str(), nullptr));
  Outcome outcome = Host("cure clean.txt");
  EXPECT_EQ(outcome.exitCode, 2u) << outcome.output;
  EXPECT_EQ(FileLines(outcome.output),
            std::vector<std::string>{"clean.txt: RESULT_NOT_CURED (-2) no verdict on the re-check"});
  EXPECT_EQ(Summary(outcome.output), (std::vector<std::string>{"files:      1", "clean:      0", "infected:   0",
                                                               "cured:      0", "no verdict: 1"}));

  // ctest's "read-only folder" fixture makes a folder nobody may write to
  // (where the system lets it), with clean.txt in it.
  const std::string readOnly = "C:\\tirvex-read-only";
  if (!FileExists(readOnly + "\\clean.txt")) GTEST_SKIP() << "run through ctest, which makes " << readOnly;
  if (CreateDirectoryA((readOnly + "\\probe").c_str(), nullptr)) {
    RemoveDirectoryA((readOnly + "\\probe").c_str());
    GTEST_SKIP() << readOnly << " can be written to here";
  }
  outcome = RunProgram(BinFolder() + "\\hxphost.exe", "hxphost cure clean.txt", readOnly);
  EXPECT_EQ(outcome.exitCode, 2u) << outcome.output;
  EXPECT_EQ(FileLines(outcome.output),
            std::vector<std::string>{"clean.txt: RESULT_NOT_CURED (-2) no verdict on the re-check; the cure run: "
                                     "Could not create the report tirvex.log (error 5: Access denied)"});
  EXPECT_EQ(Summary(outcome.output).back(), "no verdict: 1");
}

// The cure run found a virus and the file did not change, so the plug-in
// says not cured though the re-check found it clean: that stays infected.
TEST_F(ToolTest, ACureThatChangedNothingStaysInfectedThoughTheRecheckIsClean) {
  SetInstallFolder(BinFolder() + "\\testscanner");
  WriteFileBytes(Path("scanner-script.txt"), "virus\nclean\n");
  WriteFileBytes(Path("x.com"), "data");
  const Outcome outcome = Host("cure x.com");
  EXPECT_EQ(outcome.exitCode, 1u) << outcome.output;
  EXPECT_EQ(FileLines(outcome.output),
            std::vector<std::string>{"x.com: RESULT_NOT_CURED (-2) not cured, though the re-check found it clean"});
  EXPECT_EQ(Summary(outcome.output), (std::vector<std::string>{"files:      1", "clean:      0", "infected:   1",
                                                               "cured:      0", "no verdict: 0"}));
}

// A scanner that crashed: the line says so, from what the plug-in knew.
TEST_F(ToolTest, ACrashedScannersLineSaysItCrashed) {
  SetInstallFolder(BinFolder() + "\\testscanner");
  WriteFileBytes(Path("scanner-script.txt"), "crash\n");
  WriteFileBytes(Path("x.com"), "data");
  const Outcome outcome = Host("check x.com");
  EXPECT_EQ(outcome.exitCode, 2u) << outcome.output;
  EXPECT_EQ(FileLines(outcome.output),
            std::vector<std::string>{"x.com: RESULT_FAILED (-3) no verdict: Could not finish: the scanner crashed "
                                     "(exit code 0xC0000005)"});
}

// A command line the host refuses, and how its message begins.
struct Refusal {
  const char* name;
  std::string arguments;
  std::string message;  // "%WORK%" stands for the work folder, "%SYSTEM%" for the system folder
};
void PrintTo(const Refusal& c, std::ostream* out) { *out << c.name; }  // the case name in messages

std::string SystemFolder() {
  char system[MAX_PATH];
  const UINT length = GetSystemDirectoryA(system, MAX_PATH);
  return std::string(system, length < MAX_PATH ? length : 0);
}

class RefusalTest : public ToolTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(RefusalTest, UsageAndLoadErrorsEndWithStatus3) {
  WriteFileBytes(Path("notes.txt"), "not a module");
  const std::string system = SystemFolder();
  ASSERT_FALSE(system.empty());
  std::string arguments = GetParam().arguments, message = InWork(GetParam().message);
  for (std::string* text : {&arguments, &message})
    if (const size_t at = text->find("%SYSTEM%"); at != std::string::npos) text->replace(at, 8, system);
  const Outcome outcome = Host(arguments);
  EXPECT_EQ(outcome.exitCode, 3u) << outcome.output;
  EXPECT_EQ(outcome.output.find(message), 0u) << outcome.output;
}

INSTANTIATE_TEST_SUITE_P(
    Host, RefusalTest,
    ::testing::Values(
        Refusal{"plugin_not_found", "--plugin missing.hxp info", "hxphost: plug-in not found: %WORK%\\missing.hxp"},
        Refusal{"plugin_not_a_module", "--plugin notes.txt check notes.txt",
                "hxphost: cannot load %WORK%\\notes.txt as a plug-in (error"},
        Refusal{"module_without_the_exports", "--plugin " + Quoted("%SYSTEM%\\version.dll") + " info",
                "hxphost: %SYSTEM%\\version.dll is not a Tirvex plug-in: it lacks the export HXP_Initialize (and 16 "
                "more)"},
        Refusal{"no_command", "", "hxphost: no command given"},
        Refusal{"unknown_command", "scan notes.txt", "hxphost: unknown command 'scan'"},
        Refusal{"check_without_a_file", "check", "hxphost: check needs at least one file"},
        Refusal{"info_with_a_file", "info notes.txt", "hxphost: info takes no file arguments"},
        Refusal{"plugin_without_a_path", "--plugin", "hxphost: --plugin needs a path"},
        Refusal{"recursive_info", "-r info", "hxphost: -r, --infected and -j are options of check and cure, not of info"},
        Refusal{"workers_doctor", "-j 2 doctor", "hxphost: -r, --infected and -j are options of check and cure, not of doctor"},
        Refusal{"no_workers", "-j 0 check notes.txt", "hxphost: -j takes a number of workers from 1 to 64, not '0'"},
        Refusal{"too_many_workers", "-j 65 check notes.txt", "hxphost: -j takes a number of workers from 1 to 64, not '65'"},
        Refusal{"workers_not_a_number", "-j check notes.txt", "hxphost: -j takes a number of workers from 1 to 64, not 'check'"},
        Refusal{"workers_without_a_number", "-j", "hxphost: -j needs a number of workers"},
        Refusal{"unknown_option", "-x check notes.txt", "hxphost: unknown option '-x'"},
        Refusal{"servers_with_check", "--servers a:1 check notes.txt",
                "hxphost: --config-file and --servers are options of doctor, not of check"},
        Refusal{"config_file_without_a_file", "doctor --config-file", "hxphost: --config-file needs a file"},
        Refusal{"servers_empty", "--servers= doctor", "hxphost: --servers needs HOST:PORT,..."},
        Refusal{"servers_twice", "--servers a:1 doctor --servers b:2", "hxphost: --servers is given twice"},
        Refusal{"doctor_with_a_file", "doctor --config-file x.ini notes.txt", "hxphost: doctor takes no file arguments"},
        Refusal{"double_dash_alone", "--", "hxphost: no command given"},
        Refusal{"help_after_double_dash", "-- -h", "hxphost: unknown command '-h'"}),
    CaseName());

// Help, however it is asked for, comes before everything else and ends with 0.
TEST_F(ToolTest, HelpEndsWithStatus0) {
  WriteFileBytes(Path("notes.txt"), "not a module");
  for (const char* arguments : {"--help", "-h", "/?", "--plugin missing.hxp -h check notes.txt"}) {
    const Outcome help = Host(arguments);
    EXPECT_EQ(help.exitCode, 0u) << arguments;
    EXPECT_EQ(help.output.find("Usage: hxphost"), 0u) << arguments << "\n" << help.output;
  }
}

bool HasText(const std::string& output, const std::string& text) {
  return output.find(text) != std::string::npos;
}

// What doctor says of the fixture's scanner, whose mdl32cli.ini sets the demo engine.
const char kDemoEngineProblem[] =
    "problem: the scanner says: Could not find real viruses: kind = builtin in mdl32cli.ini sets the demo engine, "
    "which knows only the test file and signatures.txt and protects nothing -> for real checks set kind = clamd "
    "and servers = HOST:PORT (your clamd servers) in mdl32cli.ini (see mdl32cli.ini.example); keep kind = builtin "
    "only to try the product out";

class DoctorTest : public ToolTest {
 protected:
  // The doctor's "problem:" lines but the demo engine's (whether it was
  // there is kept in demoEngine_), and whether every other line is "ok:" or
  // "note:" (those are kept in notes_) but the last, the verdict, which
  // counts them and says whether the set-up protects.
  std::vector<std::string> Problems(const Outcome& outcome, DWORD expectedExit) {
    EXPECT_EQ(outcome.exitCode, expectedExit) << outcome.output;
    std::vector<std::string> problems;
    notes_.clear();
    demoEngine_ = false;
    std::vector<std::string> lines = Lines(outcome.output);
    const std::string verdict = lines.empty() ? "" : lines.back();
    if (!lines.empty()) lines.pop_back();
    for (const std::string& line : lines) {
      if (line == kDemoEngineProblem) demoEngine_ = true;
      else if (line.rfind("problem: ", 0) == 0) problems.push_back(line);
      else if (line.rfind("note: ", 0) == 0) notes_.push_back(line);
      else EXPECT_EQ(line.rfind("ok: ", 0), 0u) << line;
    }
    const size_t count = problems.size() + (demoEngine_ ? 1 : 0);
    const auto counted = [](size_t n, const std::string& one) {
      return n == 0 ? "no " + one + "s" : std::to_string(n) + " " + one + (n == 1 ? "" : "s");
    };
    const std::string head = "verdict: " + counted(count, "problem") + ", " + counted(notes_.size(), "note") + ": ";
    EXPECT_EQ(verdict.rfind(head, 0), 0u) << verdict << "\n" << outcome.output;
    EXPECT_EQ(verdict.find("this set-up protects") != std::string::npos, count == 0) << verdict;
    EXPECT_EQ(expectedExit == 0, count == 0) << verdict;
    return problems;
  }
  std::vector<std::string> Problems(const std::string& arguments, DWORD expectedExit) {
    return Problems(Host(arguments), expectedExit);
  }
  std::vector<std::string> notes_;
  bool demoEngine_ = false;
};

// Everything is in order, but the engine is the demo one: a problem, and the
// exit status says so; checks still give verdicts, so the trial check is made.
TEST_F(DoctorTest, TheDemoEngineIsTheOneProblemOfAWorkingSetUp) {
  WriteFileBytes(Path("tirvex.log"), "old report");
  const Outcome outcome = Host("doctor");
  EXPECT_EQ(Problems(outcome, 1), std::vector<std::string>{});
  EXPECT_TRUE(demoEngine_) << outcome.output;
  EXPECT_EQ(notes_, std::vector<std::string>{});
  EXPECT_TRUE(HasText(outcome.output, "ok: a trial check of a clean file through the plug-in and the scanner: clean"))
      << outcome.output;
  // The trial check removed the old report, as a check would, and its own.
  EXPECT_EQ(FolderEntries(work_), std::vector<std::string>{}) << "the doctor left files behind";
}

// What the scriptable test scanner is told to report on the doctor's trial
// check, and what the doctor makes of it.
struct TrialCheck {
  const char* name;
  const char* script;
  DWORD exitCode;
  std::vector<std::string> problems;
};
void PrintTo(const TrialCheck& c, std::ostream* out) { *out << c.name; }  // the case name in messages

class TrialCheckTest : public DoctorTest, public ::testing::WithParamInterface<TrialCheck> {};

// Every single finding fine, but the scanner itself misbehaves: the doctor's
// trial check of a clean file tells. The scriptable test scanner plays it.
TEST_P(TrialCheckTest, ATrialCheckFindsAScannerThatMisbehaves) {
  SetInstallFolder(BinFolder() + "\\testscanner");
  WriteFileBytes(Path("scanner-script.txt"), std::string(GetParam().script) + "\n");
  EXPECT_EQ(Problems("doctor", GetParam().exitCode), GetParam().problems);
}

INSTANTIATE_TEST_SUITE_P(
    Doctor, TrialCheckTest,
    ::testing::Values(
        TrialCheck{"clean", "clean", 0, {}},
        TrialCheck{"virus", "virus", 1,
                   {"problem: a trial check of a clean file: the scanner reports a virus in it -> "
                    "check the scanner's signatures and settings"}},
        TrialCheck{"no_verdict", "none", 1,
                   {"problem: a trial check of a clean file: the scanner ran, but its report tirvex.log holds no "
                    "verdict -> look at tirvex.log: the scanner's own line after 'Sweeping' says why"}}),
    CaseName());

// A plug-in that answers wrongly (tests/tools/wrong_plugin.cpp: it starts no
// scanner), and what the doctor's trial check through it must find.
struct WrongAnswer {
  const char* name;
  const wchar_t* answer;  // what its HXP_CheckFile returns
  std::string problem;
};
void PrintTo(const WrongAnswer& c, std::ostream* out) { *out << c.name; }  // the case name in messages

class WrongPluginTest : public DoctorTest, public ::testing::WithParamInterface<WrongAnswer> {};

TEST_P(WrongPluginTest, TheTrialCheckGoesThroughTheLoadedPlugin) {
  // A clean report of an earlier check must not vouch for this one.
  WriteFileBytes(Path("tirvex.log"), "Sweeping 1 file(s)...\r\n1 file(s) swept in 0.01 seconds.\r\n");
  const Outcome outcome = Host(L"--plugin \"" + Widen(BinFolder()) + L"\\wrongplugin\\Tirvex95.HXP\" doctor",
                               {std::wstring(L"TIRVEX_TEST_ANSWER=") + GetParam().answer});
  const std::string remedy = " -> use the Tirvex95.HXP that came with this hxphost (name it with --plugin)";
  EXPECT_EQ(Problems(outcome, 1),
            std::vector<std::string>{"problem: a trial check of a clean file: " + GetParam().problem + remedy});
  EXPECT_EQ(FolderEntries(work_), std::vector<std::string>{}) << "the doctor left files behind";
}

INSTANTIATE_TEST_SUITE_P(
    Doctor, WrongPluginTest,
    ::testing::Values(
        WrongAnswer{"clean_unchecked", L"0",
                    "the plug-in answered RESULT_OK (0), but no scanner wrote a report, so it checked nothing"},
        WrongAnswer{"virus", L"1",
                    "the plug-in answered RESULT_VIRUS (1), but the scanner's report tirvex.log says clean"},
        WrongAnswer{"no_verdict", L"-3",
                    "the plug-in answered RESULT_FAILED (-3), but the scanner's report tirvex.log says clean"},
        WrongAnswer{"unknown_code", L"7",
                    "the plug-in answered unknown result (7), but the scanner's report tirvex.log says clean"}),
    CaseName());

void SetWideInstallFolder(const std::wstring& folder) {
  win32::UniqueHkey key;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, WideInstallKeyPath().c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                            key.put(), nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(key.get(), WideInstallValueName().c_str(), 0, REG_SZ,
                           reinterpret_cast<const BYTE*>(folder.c_str()),
                           static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
}

// An install value gone wrong, and the parts each of the doctor's problem
// lines holds.
struct BadInstallValue {
  const char* name;
  void (*apply)(const std::string& work);
  std::vector<std::vector<std::string>> expected;  // per problem line, the parts it holds
};
void PrintTo(const BadInstallValue& c, std::ostream* out) { *out << c.name; }  // the case name in messages

class BadInstallValueTest : public DoctorTest, public ::testing::WithParamInterface<BadInstallValue> {};

TEST_P(BadInstallValueTest, NamesTheProblemWithTheInstallFolder) {
  GetParam().apply(work_);
  const std::vector<std::string> problems = Problems("doctor", 1);
  ASSERT_EQ(problems.size(), GetParam().expected.size()) << ::testing::PrintToString(problems);
  for (size_t i = 0; i < problems.size(); ++i)
    for (const std::string& part : GetParam().expected[i])
      EXPECT_NE(problems[i].find(part), std::string::npos) << problems[i];
}

const char kKeyName[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Tirvex\\Mirdel95";
const char kTooLong[] = " characters, more than the 259 a path may have, and the plug-in starts no scanner from it";
const char kBlank[] = "with a blank, which the plug-in keeps as part of the folder's name";
// Without an installed package, the command that writes the view the plug-in reads.
const char kSetPath[] = "set it to the folder that holds mdl32cli.exe: reg add "
                        "\"HKLM\\SOFTWARE\\Tirvex\\Mirdel95\" /v Path /t REG_SZ /d \"FOLDER\" /reg:32 /f";

INSTANTIATE_TEST_SUITE_P(
    Doctor, BadInstallValueTest,
    ::testing::Values(
        BadInstallValue{"no_key", [](const std::string&) { DeleteInstallKey(); },
                        {{std::string("problem: the key ") + kKeyName + " is missing -> " + kSetPath,
                          "SOFTWARE\\WOW6432Node\\Tirvex\\Mirdel95"}}},
        BadInstallValue{"no_value", [](const std::string&) { DeleteInstallValue(); },
                        {{std::string("problem: the value 'Path' is missing from ") + kKeyName + " -> " + kSetPath,
                          "or import tirvex-scanner-path.reg from the release ZIP"}}},
        BadInstallValue{"REG_DWORD", [](const std::string&) { SetInstallValue(REG_DWORD, std::string(4, '\1')); },
                        {{"problem: Invalid data type for 'Path' (it is REG_DWORD) -> make 'Path' a string value "
                          "(REG_SZ)"}}},
        BadInstallValue{"empty", [](const std::string&) { SetInstallFolder(""); },
                        {{std::string("problem: the value 'Path' (REG_SZ) is empty -> ") + kSetPath}}},
        BadInstallValue{"folder_without_scanner", [](const std::string& work) { SetInstallFolder(work); },
                        {{"problem: mdl32cli.exe is missing from "}}},
        BadInstallValue{"no_folder", [](const std::string& work) { SetInstallFolder(work + "\\nowhere"); },
                        {{"problem: the install folder ",
                          "\\nowhere does not exist -> install the scanner there, or set 'Path' to the folder that "
                          "holds mdl32cli.exe: reg add "}}},
        BadInstallValue{"a_file",
                        [](const std::string&) { SetInstallFolder(DemoScannerFolder() + "\\mdl32cli.exe"); },
                        {{"problem: 'Path' names the file ", "\\mdl32cli.exe, not a folder"}}},
        BadInstallValue{"relative", [](const std::string&) { SetInstallFolder("scanner"); },
                        {{"problem: 'Path' \"scanner\" is not an absolute folder"}}},
        BadInstallValue{"drive_relative", [](const std::string&) { SetInstallFolder("C:scanner"); },
                        {{"problem: 'Path' \"C:scanner\" is not an absolute folder"}}},
        BadInstallValue{"trailing_blanks", [](const std::string&) { SetInstallFolder(DemoScannerFolder() + "  "); },
                        {{"problem: 'Path' \"" + DemoScannerFolder() + "  \" ends " + kBlank},
                         {"problem: mdl32cli.exe is missing from "}}},
        BadInstallValue{"leading_blank", [](const std::string&) { SetInstallFolder(" " + DemoScannerFolder()); },
                        {{"problem: 'Path' \" " + DemoScannerFolder() + "\" begins " + kBlank},
                         {"is not an absolute folder"}}},
        // missing, but not too long
        BadInstallValue{"longest_that_fits",
                        [](const std::string&) { SetInstallFolder("C:\\" + std::string(241, 'a')); },
                        {{"problem: the install folder C:\\aaa", " does not exist"}}},
        // The program path would fit (258 characters), the signature list beside it not.
        BadInstallValue{"one_character_more",
                        [](const std::string&) { SetInstallFolder("C:\\" + std::string(242, 'a')); },
                        {{std::string("problem: 'Path' is 245 characters long: the scanner's path (the folder and "
                                      "\\mdl32cli.exe, 258 characters) fits, but that of signatures.txt beside it "
                                      "would be 260") + kTooLong,
                          "folder of at most 244 characters"}}},
        BadInstallValue{"far_too_long", [](const std::string&) { SetInstallFolder("C:\\" + std::string(1100, 'a')); },
                        {{std::string("problem: 'Path' is 1103 characters long: the scanner's path (the folder and "
                                      "\\mdl32cli.exe) would be 1116") + kTooLong}}},
        BadInstallValue{"not_ANSI", [](const std::string&) { SetWideInstallFolder(L"C:\\Scanners\\\u03A9mega"); },
                        {{"problem: Characters outside the ANSI code page in 'Path' (REG_SZ: "
                          "C:\\Scanners\\<U+03A9>mega)",
                          "starts no scanner from it"}}}),
    CaseName());

// A temporary folder that cannot hold the answer file, and the doctor's
// problem line for it.
struct BadTemporaryFolder {
  const char* name;
  const char* folder;   // in the work folder
  std::string problem;  // "%WORK%" stands for the work folder
};
void PrintTo(const BadTemporaryFolder& c, std::ostream* out) { *out << c.name; }  // the case name in messages

class BadTemporaryFolderTest : public DoctorTest, public ::testing::WithParamInterface<BadTemporaryFolder> {};

TEST_P(BadTemporaryFolderTest, NamesTheProblemWithTheTemporaryFolder) {
  WriteFileBytes(Path("file.txt"), "not a folder");
  const std::wstring folder = Widen(Path(GetParam().folder));
  const Outcome outcome = Host(L"doctor", {L"TMP=" + folder, L"TEMP=" + folder});
  const std::vector<std::string> problems = Problems(outcome, 1);
  ASSERT_EQ(problems.size(), 1u) << outcome.output;
  EXPECT_EQ(problems[0].find(InWork(GetParam().problem)), 0u) << problems[0];
  EXPECT_NE(problems[0].find("so every check fails"), std::string::npos) << problems[0];
}

INSTANTIATE_TEST_SUITE_P(
    Doctor, BadTemporaryFolderTest,
    ::testing::Values(
        BadTemporaryFolder{"missing", "nowhere",
                           "problem: the temporary folder %WORK%\\nowhere\\ (from TMP or TEMP) does not exist"},
        BadTemporaryFolder{"a_file", "file.txt",
                           "problem: the temporary folder %WORK%\\file.txt\\ (from TMP or TEMP) is a file"}),
    CaseName());

// The answer file goes into the temporary folder; the plug-in uses its
// Unicode name, so a name ANSI cannot hold is fine.
TEST_F(DoctorTest, TakesATemporaryFolderOutsideTheAnsiCodePage) {
  const std::wstring unicode = Widen(work_) + L"\\\u03A9temp";
  ASSERT_TRUE(CreateDirectoryW(unicode.c_str(), nullptr));
  const Outcome outcome = Host(L"doctor", {L"TMP=" + unicode, L"TEMP=" + unicode});
  EXPECT_EQ(Problems(outcome, 1), std::vector<std::string>{});  // the demo engine's alone
  EXPECT_TRUE(HasText(outcome.output, "ok: the temporary folder " + work_ + "\\<U+03A9>temp\\ is writable"))
      << outcome.output;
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

  // A scanner that does not know the option is no problem.
  SetInstallFolder(BinFolder() + "\\testscanner");
  WriteFileBytes(Path("scanner-script.txt"), "clean\n");
  outcome = Host("doctor");
  EXPECT_EQ(outcome.exitCode, 0u) << outcome.output;
  EXPECT_TRUE(HasText(outcome.output, "ok: the scanner does not report its engine")) << outcome.output;
}

// A scanner that is still talking at doctor's limit: doctor gives up, and
// still shows what it was told (slow, since the limit is doctor's own 60 s).
TEST_F(DoctorTest, KeepsTheEngineLinesItGotWhenItGivesUp) {
  SetInstallFolder(BinFolder() + "\\testscanner");
  WriteFileBytes(Path("scanner-script.txt"), "say Test_scanner say engine:_clamd,_one_server_answered sleep 120000\n");
  const Outcome outcome = Host("doctor");
  EXPECT_EQ(outcome.exitCode, 1u) << outcome.output;
  EXPECT_TRUE(HasText(outcome.output, "ok: the scanner says: engine:_clamd,_one_server_answered")) << outcome.output;
  EXPECT_TRUE(HasText(outcome.output, "problem: the scanner did not finish saying which engine it uses within 60 s"))
      << outcome.output;
}

// A report longer than doctor reads is a problem, never judged by its first
// part: what it leaves unread may be the one failed server.
TEST_F(DoctorTest, AnEngineReportLongerThanItReadsIsAProblem) {
  SetInstallFolder(BinFolder() + "\\testscanner");
  WriteFileBytes(Path("scanner-script.txt"),
                 "say Test_scanner sayeach 120000 server_127.0.0.1:3310:_ClamAV_1.4.6 exit 0\n");
  const Outcome outcome = Host("doctor");
  EXPECT_EQ(outcome.exitCode, 1u);
  EXPECT_TRUE(HasText(outcome.output, "problem: the scanner's engine report is longer than the 4 MiB doctor reads "
                                      "('mdl32cli --engine'): what follows its first part is not judged"))
      << outcome.output.substr(outcome.output.size() - 2000);
  EXPECT_EQ(Lines(outcome.output).back().rfind("verdict: 1 problem, ", 0), 0u) << Lines(outcome.output).back();
}

// Scanner settings whose engine cannot work, and the doctor's problem line.
struct EngineProblem {
  const char* name;
  const char* file;  // beside the scanner
  const char* text;
  const char* problem;  // how its line starts, "%WORK%" for the work folder
  const char* remedy;
};
void PrintTo(const EngineProblem& c, std::ostream* out) { *out << c.name; }  // the case name in messages

class EngineProblemTest : public DoctorTest, public ::testing::WithParamInterface<EngineProblem> {};

TEST_P(EngineProblemTest, ShowsWhatTheScannerSaysOfItsEngine) {
  const std::string scanner = Path("scanner");
  ASSERT_TRUE(CreateDirectoryA(scanner.c_str(), nullptr));
  ASSERT_TRUE(CopyFileA((ShippedScannerFolder() + "\\mdl32cli.exe").c_str(), (scanner + "\\mdl32cli.exe").c_str(), TRUE));
  WriteFileBytes(scanner + "\\" + GetParam().file, GetParam().text);
  SetInstallFolder(scanner);
  const std::vector<std::string> problems = Problems("doctor", 1);
  ASSERT_EQ(problems.size(), 1u) << ::testing::PrintToString(problems);
  EXPECT_EQ(problems[0].find(InWork(GetParam().problem)), 0u) << problems[0];
  EXPECT_NE(problems[0].find(std::string(" -> ") + GetParam().remedy), std::string::npos) << problems[0];
}

const char kWriteIt[] = "write it, for a clamd on this machine as the three lines [engine], kind = clamd and servers = "
                        "127.0.0.1:3310; until then every check fails";

INSTANTIATE_TEST_SUITE_P(
    Doctor, EngineProblemTest,
    ::testing::Values(
        // A fresh install: the full path, and what to write there (the
        // example shipped beside it is no near miss).
        EngineProblem{"no_settings", "mdl32cli.ini.example", "[engine]\r\nkind = clamd\r\nservers = 127.0.0.1:3310\r\n",
                      "problem: the scanner says: Could not use mdl32cli.ini: there is no %WORK%\\scanner\\mdl32cli.ini, "
                      "so no engine is set up: write into it the lines [engine], kind = clamd and servers = HOST:PORT "
                      "(your clamd servers, separated by commas), or [engine] and kind = builtin for the demo engine",
                      kWriteIt},
        // Notepad with hidden extensions, and a user who added the one he saw missing.
        EngineProblem{"saved_as_txt", "mdl32cli.ini.txt", "[engine]\r\nkind = clamd\r\nservers = 127.0.0.1:1\r\n",
                      "problem: the scanner says: Could not use mdl32cli.ini: there is no %WORK%\\scanner\\mdl32cli.ini "
                      "(beside it is mdl32cli.ini.txt, which is not read: rename it to mdl32cli.ini), so no "
                      "engine is set up",
                      kWriteIt},
        EngineProblem{"saved_as_ini_ini", "Mdl32cli.INI.ini", "[engine]\r\nkind = builtin\r\n",
                      "problem: the scanner says: Could not use mdl32cli.ini: there is no %WORK%\\scanner\\mdl32cli.ini "
                      "(beside it is Mdl32cli.INI.ini, which is not read",
                      kWriteIt},
        EngineProblem{"clamd_without_servers", "mdl32cli.ini", "[engine]\nkind = clamd\n",
                      "problem: the scanner says: Could not use mdl32cli.ini: line 2: kind = clamd needs servers = "
                      "HOST:PORT",
                      "correct the settings the line names (mdl32cli.ini beside the scanner"},
        EngineProblem{"clamd_not_reached", "mdl32cli.ini", "[engine]\nkind = clamd\nservers = 127.0.0.1:1\n",
                      "problem: the scanner says: Could not reach clamd at 127.0.0.1:1: connection refused (error "
                      "10061)",
                      "nothing listens there"}),
    CaseName());

// Another letter case is the same file to Windows: no problem of its name.
TEST_F(DoctorTest, TakesTheSettingsFileInAnyLetterCase) {
  const std::string scanner = Path("scanner");
  ASSERT_TRUE(CreateDirectoryA(scanner.c_str(), nullptr));
  ASSERT_TRUE(CopyFileA((ShippedScannerFolder() + "\\mdl32cli.exe").c_str(), (scanner + "\\mdl32cli.exe").c_str(), TRUE));
  WriteFileBytes(scanner + "\\MDL32CLI.INI", kDemoEngineSettings);
  SetInstallFolder(scanner);
  EXPECT_EQ(Problems("doctor", 1), std::vector<std::string>{});
  EXPECT_TRUE(demoEngine_);
}

}  // namespace
}  // namespace tirvex::tools_test
