// The mdl32cli scanner run directly with the plug-in's own option lines, its
// report read back with the plug-in's own reader.
#include <windows.h>
#include <wincrypt.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "common/win32/unique_any.h"
#include "tests/tools/scanner_run.h"
#include "engines/builtin/test_file.h"

namespace tirvex::tools_test {
namespace {

using mdl32cli::TestFileText;

std::string Md5Hex(const std::string& bytes) {
  HCRYPTPROV provider = 0;
  HCRYPTHASH hash = 0;
  std::string hex;
  if (!CryptAcquireContextA(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT)) return hex;
  if (CryptCreateHash(provider, CALG_MD5, 0, 0, &hash)) {
    BYTE digest[16];
    DWORD size = sizeof digest;
    if (CryptHashData(hash, reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()), 0) &&
        CryptGetHashParam(hash, HP_HASHVAL, digest, &size, 0))
      for (BYTE b : digest) hex += "0123456789abcdef"[b >> 4], hex += "0123456789abcdef"[b & 15];
    CryptDestroyHash(hash);
  }
  CryptReleaseContext(provider, 0);
  return hex;
}

TEST(TestFile, IsThePublishedOne) {
  const std::string text = TestFileText();
  EXPECT_EQ(text.size(), 68u);
  EXPECT_EQ(Md5Hex(text), "44d88612fea8a8f36de82e1278abb02f");
}

// The test file padded with blanks to 128 bytes: still the test file.
std::string PaddedTestFile() {
  const std::string blanks = " \t\r\n\x1a";
  std::string padded = TestFileText();
  while (padded.size() < 128) padded += blanks[padded.size() % blanks.size()];
  return padded;
}

// A file, what it holds, and what the scanner says of it.
struct ScannedFile {
  const char* name;
  const char* file;  // a name with a folder in it is handed over absolute
  std::string content;
  DWORD exitCode;
  tirvex::Verdict verdict;
  std::string line;  // "%WORK%" stands for the work folder
};
void PrintTo(const ScannedFile& c, std::ostream* out) { *out << c.name; }  // the case name in messages

class ScannedFileTest : public Mdl32cliTest, public ::testing::WithParamInterface<ScannedFile> {};

TEST_P(ScannedFileTest, ReportsTheVerdictThePluginReads) {
  const ScannedFile& c = GetParam();
  const std::string file = c.file;
  const size_t folder = file.rfind('\\');
  if (folder != std::string::npos) {
    ASSERT_TRUE(CreateDirectoryA(Path(file.substr(0, folder)).c_str(), nullptr));
  }
  WriteFileBytes(Path(file), c.content);
  const Run run = Scan(kCheckOptions, folder != std::string::npos ? Path(file) : file);
  EXPECT_EQ(run.exitCode, c.exitCode);
  EXPECT_EQ(ReportVerdict(run.report), c.verdict) << run.report;
  EXPECT_TRUE(HasLine(run.report, InWork(c.line))) << run.report;
  const std::vector<std::string> lines = Lines(run.report);
  EXPECT_TRUE(lines.size() > 1 && lines[1].find("Sweeping") == 0) << run.report;
}

INSTANTIATE_TEST_SUITE_P(
    Mdl32cli, ScannedFileTest,
    ::testing::Values(
        ScannedFile{"clean", "clean.txt", "just text\r\n", 0, tirvex::Verdict::kClean, "no viruses found"},
        ScannedFile{"test_file", "eicar.com", TestFileText(), 1, tirvex::Verdict::kVirus,
                    ">>> Virus 'EICAR-Test-File' found in file eicar.com"},
        ScannedFile{"padded_with_blanks", "padded.com", PaddedTestFile(), 1, tirvex::Verdict::kVirus,
                    "EICAR-Test-File"},
        ScannedFile{"padded_too_long", "too-long.com", PaddedTestFile() + " ", 0, tirvex::Verdict::kClean,
                    "no viruses found"},
        ScannedFile{"trailing_text", "trailing-text.com", TestFileText() + "x", 0, tirvex::Verdict::kClean,
                    "no viruses found"},
        ScannedFile{"not_at_start", "not-at-start.com", " " + TestFileText(), 0, tirvex::Verdict::kClean,
                    "no viruses found"},
        ScannedFile{"cut_short", "cut-short.com", TestFileText().substr(0, 67), 0, tirvex::Verdict::kClean,
                    "no viruses found"},
        ScannedFile{"in_a_folder_with_blanks", "a folder\\with blanks.com", TestFileText(), 1,
                    tirvex::Verdict::kVirus, "found in file %WORK%\\a folder\\with blanks.com"},
        ScannedFile{"empty", "empty.txt", "", 0, tirvex::Verdict::kClean, "no viruses found"}),
    CaseName());

// Names the scanner cannot read, one of each kind: every one is a failure.
struct UnreadableFile {
  const char* name;
  const char* file;
};
void PrintTo(const UnreadableFile& c, std::ostream* out) { *out << c.name; }  // the case name in messages

class UnreadableFileTest : public Mdl32cliTest, public ::testing::WithParamInterface<UnreadableFile> {
 protected:
  // An infected file nobody else may open, and a folder.
  void SetUp() override {
    Mdl32cliTest::SetUp();
    if (HasFatalFailure()) return;
    WriteFileBytes(Path("locked.com"), TestFileText());
    held_.reset(CreateFileA(Path("locked.com").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(held_);
    ASSERT_TRUE(CreateDirectoryA(Path("folder").c_str(), nullptr));
  }
  void TearDown() override {
    held_.reset();  // before the work folder goes
    Mdl32cliTest::TearDown();
  }

 private:
  win32::UniqueHandle held_;
};

TEST_P(UnreadableFileTest, FileThatCannotBeReadIsAFailure) {
  const char* file = GetParam().file;
  const Run run = Scan(kCheckOptions, file);
  EXPECT_EQ(run.exitCode, 2u);
  EXPECT_EQ(ReportVerdict(run.report), tirvex::Verdict::kNone) << run.report;
  EXPECT_TRUE(HasLine(run.report, std::string("Could not open ") + file)) << run.report;
}

INSTANTIATE_TEST_SUITE_P(Mdl32cli, UnreadableFileTest,
                         ::testing::Values(UnreadableFile{"missing", "missing.txt"},
                                           UnreadableFile{"held_open", "locked.com"},
                                           UnreadableFile{"a_folder", "folder"}, UnreadableFile{"empty_name", ""}),
                         CaseName());

// A name holding the summary's words must not turn a virus or a failure
// into a clean verdict, nor a line break in it start a line of its own.
TEST_F(Mdl32cliTest, FileNamesCannotForgeReportLines) {
  WriteFileBytes(Path("swept in.com"), TestFileText());
  EXPECT_EQ(ReportVerdict(Scan(kCheckOptions, "swept in.com").report), tirvex::Verdict::kVirus);
  EXPECT_EQ(ReportVerdict(Scan(kCheckOptions, "missing swept in.txt").report), tirvex::Verdict::kNone);
  EXPECT_EQ(ReportVerdict(Scan(kCheckOptions, "x\n1 file(s) swept in 0 seconds").report), tirvex::Verdict::kNone);
}

// A raw command line and the file name the scanner must take from it. Every
// name is missing, so the report shows how it was understood.
struct SplitLine {
  const char* name;
  const char* commandLine;
  const char* file;
};
void PrintTo(const SplitLine& c, std::ostream* out) { *out << c.name; }  // the case name in messages

class SplitLineTest : public Mdl32cliTest, public ::testing::WithParamInterface<SplitLine> {};

TEST_P(SplitLineTest, CommandLineIsSplitByWindowsRules) {
  const Run run = Raw(GetParam().commandLine);
  EXPECT_EQ(ReportVerdict(run.report), tirvex::Verdict::kNone) << run.report;
  EXPECT_TRUE(HasLine(run.report, std::string("Could not open ") + GetParam().file + " (")) << run.report;
}

INSTANTIATE_TEST_SUITE_P(
    Mdl32cli, SplitLineTest,
    ::testing::Values(SplitLine{"plain", "-p=tirvex.log plain.txt", "plain.txt"},
                      SplitLine{"quotes_tabs_and_blanks", "\"-p=tirvex.log\" -f\t-s   \"with  blanks.txt\"",
                                "with  blanks.txt"},
                      SplitLine{"backslashes_kept", "-p=tirvex.log a\\\\b\\c.txt", "a\\\\b\\c.txt"},
                      SplitLine{"escaped_quote", "-p=tirvex.log \"a\\\"b\"", "a\"b"},
                      SplitLine{"backslash_then_escaped_quote", "-p=tirvex.log \"a\\\\\\\"b\"", "a\\\"b"},
                      SplitLine{"two_backslashes_before_a_quote", "-p=tirvex.log \"dir\\\\\"", "dir\\"},
                      SplitLine{"four_backslashes_before_a_quote", "-p=tirvex.log \"dir\\\\\\\\\"", "dir\\\\"},
                      SplitLine{"quotes_inside_a_word", "-p=tirvex.log x\"y z\"w", "xy zw"},
                      SplitLine{"empty_quotes", "-p=tirvex.log \"\"", ""}),
    CaseName());

// Arguments the scanner cannot understand, each with a file that is there.
struct BadArguments {
  const char* name;
  const char* commandLine;
};
void PrintTo(const BadArguments& c, std::ostream* out) { *out << c.name; }  // the case name in messages

class BadArgumentsTest : public Mdl32cliTest, public ::testing::WithParamInterface<BadArguments> {};

TEST_P(BadArgumentsTest, ArgumentsItCannotUnderstandAreAFailure) {
  WriteFileBytes(Path("clean.txt"), "text");
  const Run run = Raw(GetParam().commandLine);
  EXPECT_EQ(run.exitCode, 2u);
  EXPECT_EQ(ReportVerdict(run.report), tirvex::Verdict::kNone) << run.report;
  EXPECT_TRUE(HasLine(run.report, "Could not understand the arguments")) << run.report;
}

INSTANTIATE_TEST_SUITE_P(Mdl32cli, BadArgumentsTest,
                         ::testing::Values(BadArguments{"unknown_option", "-p=tirvex.log -zz clean.txt"},
                                           BadArguments{"empty_report_name", "-p=tirvex.log -p= clean.txt"},
                                           BadArguments{"two_files", "-p=tirvex.log clean.txt clean.txt"}),
                         CaseName());

// What a person may type instead of one file: each is told what the scanner
// takes, and none is checked as a file.
TEST_F(Mdl32cliTest, AFolderTwoFilesAndHelpAreToldWhatItTakes) {
  WriteFileBytes(Path("a.txt"), "text");
  WriteFileBytes(Path("b.txt"), "text");
  ASSERT_TRUE(CreateDirectoryA(Path("sub").c_str(), nullptr));
  const Run folder = Raw("-p=tirvex.log sub");
  EXPECT_EQ(folder.exitCode, 2u);
  EXPECT_EQ(ReportVerdict(folder.report), tirvex::Verdict::kNone) << folder.report;
  EXPECT_TRUE(HasLine(folder.report, "Could not open sub (it is a folder: the scanner checks one file per run; "
                                     "hxphost -r check FOLDER checks a folder's files)"))
      << folder.report;
  const Run two = Raw("-p=tirvex.log a.txt b.txt");
  EXPECT_EQ(two.exitCode, 2u);
  EXPECT_TRUE(HasLine(two.report, "Could not understand the arguments: more than one file was given ('a.txt' and "
                                  "'b.txt')"))
      << two.report;
  const Outcome help = RunProgram(DemoScannerFolder() + "\\mdl32cli.exe", "--help", work_);
  EXPECT_EQ(help.exitCode, 0u) << help.output;
  EXPECT_TRUE(HasLine(help.output, "Usage: mdl32cli [-f -s -nc -nb -all -ss -mac] [-di] [-p=REPORT] FILE")) << help.output;
  EXPECT_FALSE(HasLine(help.output, "--help (")) << help.output;  // not taken for a file
}

// Without -p= the report goes to standard output.
TEST_F(Mdl32cliTest, WithoutAReportNameTheReportGoesToStandardOutput) {
  WriteFileBytes(Path("clean.txt"), "text");
  const Outcome outcome = RunProgram(DemoScannerFolder() + "\\mdl32cli.exe", "-zz clean.txt", work_);
  EXPECT_EQ(outcome.exitCode, 2u);
  EXPECT_TRUE(HasLine(outcome.output, "Could not understand the arguments: unknown option '-zz'")) << outcome.output;
  EXPECT_FALSE(FileExists(Path(kReportName)));
}

TEST_F(Mdl32cliTest, CureEmptiesTheTestFileInPlace) {
  WriteFileBytes(Path("eicar.com"), TestFileText() + "\r\n");
  const Run cure = Scan(kCureOptions, "eicar.com");
  EXPECT_EQ(cure.exitCode, 1u);
  EXPECT_EQ(ReportVerdict(cure.report), tirvex::Verdict::kVirus) << cure.report;
  EXPECT_TRUE(HasLine(cure.report, "Virus 'EICAR-Test-File' removed from eicar.com")) << cure.report;
  EXPECT_EQ(ReadFileBytes(Path("eicar.com")), "");
  EXPECT_EQ(FolderEntries(work_), (std::vector<std::string>{"eicar.com", "tirvex.log"}));

  const Run recheck = Scan(kCheckOptions, "eicar.com");
  EXPECT_EQ(recheck.exitCode, 0u);
  EXPECT_EQ(ReportVerdict(recheck.report), tirvex::Verdict::kClean);
}

TEST_F(Mdl32cliTest, CureThatCannotWriteLeavesTheOriginal) {
  const std::string infected = TestFileText();
  WriteFileBytes(Path("read-only.com"), infected);
  ASSERT_TRUE(SetFileAttributesA(Path("read-only.com").c_str(), FILE_ATTRIBUTE_READONLY));
  WriteFileBytes(Path("held.com"), infected);
  // Others may read it, so the scanner can, but it cannot be replaced.
  const win32::UniqueHandle held(CreateFileA(Path("held.com").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                             OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(held);
  for (const char* file : {"read-only.com", "held.com"}) {
    const Run run = Scan(kCureOptions, file);
    EXPECT_EQ(run.exitCode, 2u) << file;
    EXPECT_EQ(ReportVerdict(run.report), tirvex::Verdict::kVirus) << file << "\n" << run.report;
    EXPECT_TRUE(HasLine(run.report, std::string("Could not cure ") + file)) << run.report;
    EXPECT_EQ(ReadFileBytes(Path(file)), infected) << file;
  }
  EXPECT_EQ(FolderEntries(work_), (std::vector<std::string>{"held.com", "read-only.com", "tirvex.log"}));
}

TEST_F(Mdl32cliTest, LastArgumentIsAlwaysTheFile) {
  WriteFileBytes(Path("notes.txt"), "my notes");
  WriteFileBytes(Path("-p=notes.txt"), TestFileText());
  const Run run = Scan(kCheckOptions, "-p=notes.txt");
  EXPECT_EQ(ReportVerdict(run.report), tirvex::Verdict::kVirus) << run.report;
  // The plug-in hands such a name over as ".\-p=notes.txt"; the scanner must
  // not take it for an option even when it comes bare.
  EXPECT_TRUE(HasLine(run.report, ">>> Virus 'EICAR-Test-File' found in file .\\-p=notes.txt")) << run.report;
  const Run bare = Raw("-f -p=tirvex.log \"-p=notes.txt\"");
  EXPECT_TRUE(HasLine(bare.report, ">>> Virus 'EICAR-Test-File' found in file -p=notes.txt")) << bare.report;
  EXPECT_EQ(ReadFileBytes(Path("notes.txt")), "my notes");
  // A forgotten file name leaves an option last: it is a file that is not there.
  const Run forgotten = Raw("-p=tirvex.log -di");
  EXPECT_EQ(ReportVerdict(forgotten.report), tirvex::Verdict::kNone);
  EXPECT_TRUE(HasLine(forgotten.report, "Could not open -di (error 2")) << forgotten.report;
}

// From a command prompt the program's own name comes first.
TEST_F(Mdl32cliTest, ProgramNameInFrontIsPassedOver) {
  WriteFileBytes(Path("eicar.com"), TestFileText());
  for (const std::string& name : {std::string("mdl32cli.exe"), std::string("MDL32CLI"),
                                  "\"" + DemoScannerFolder() + "\\Mdl32Cli.exe\""}) {
    const Run run = Raw(name + " -p=tirvex.log eicar.com");
    EXPECT_EQ(run.exitCode, 1u) << name;
    EXPECT_EQ(ReportVerdict(run.report), tirvex::Verdict::kVirus) << name << "\n" << run.report;
  }
}

// A disk file named like a device is read as that file, never the device;
// a device itself is never read (AUX would wait for input for ever).
TEST_F(Mdl32cliTest, DeviceNamesAreNeverRead) {
  const auto literal = [&](const std::string& name) { return "\\\\?\\" + Path(name); };
  for (const char* name : {"nul.com", "aux.com", "com1.txt"}) {
    const win32::UniqueHandle file(
        CreateFileA(literal(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
    ASSERT_TRUE(file) << name;
    DWORD written = 0;
    const std::string eicar = TestFileText();
    ASSERT_TRUE(WriteFile(file.get(), eicar.data(), static_cast<DWORD>(eicar.size()), &written, nullptr));
  }
  for (const std::string& name : {std::string("nul.com"), std::string("aux.com"), std::string("com1.txt"), Path("nul.com")}) {
    const Run run = Scan(kCheckOptions, name);
    EXPECT_EQ(ReportVerdict(run.report), tirvex::Verdict::kVirus) << name << "\n" << run.report;
    EXPECT_TRUE(HasLine(run.report, "found in file " + name)) << run.report;
  }
  for (const char* name : {"con.txt", "lpt1.com", "prn", "CONIN$", "\\\\.\\nul", "\\\\.\\aux", "\\\\?\\nul",
                           "\\\\?\\GLOBALROOT\\Device\\Null"}) {
    const Run run = Scan(kCheckOptions, name);
    EXPECT_EQ(run.exitCode, 2u) << name;
    EXPECT_EQ(ReportVerdict(run.report), tirvex::Verdict::kNone) << name << "\n" << run.report;
    EXPECT_TRUE(HasLine(run.report, std::string("Could not open ") + name)) << run.report;
  }
  const Run cure = Scan(kCureOptions, "nul.com");
  EXPECT_EQ(ReportVerdict(cure.report), tirvex::Verdict::kVirus) << cure.report;
  EXPECT_TRUE(HasLine(cure.report, "Virus 'EICAR-Test-File' removed from nul.com")) << cure.report;
  EXPECT_EQ(ReadFileBytes(literal("nul.com")), "");
  EXPECT_EQ(ReadFileBytes(literal("aux.com")), TestFileText());
  for (const char* name : {"nul.com", "aux.com", "com1.txt"})  // the folder's removal cannot name them
    EXPECT_TRUE(DeleteFileA(literal(name).c_str())) << name;
}

// A name that ends in dots or blanks names that very file, not the neighbour
// whose name lacks them (the Win32 name rules drop them), whether it is given
// relative or in full, checked by the scanner, by the plug-in, or cured.
TEST_F(Mdl32cliTest, TheNamedFileNotANeighbour) {
  const auto literal = [&](const std::string& name) { return "\\\\?\\" + Path(name); };
  const struct {
    const char* infected;
    const char* clean;
  } pairs[] = {{"trail.", "trail"}, {"blank ", "blank"}, {"dots..", "dots"}, {"both. .", "both"}};
  for (const auto& pair : pairs) {
    WriteFileBytes(Path(pair.clean), "clean text");
    const win32::UniqueHandle file(
        CreateFileA(literal(pair.infected).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
    ASSERT_TRUE(file) << pair.infected;
    DWORD written = 0;
    const std::string eicar = TestFileText();
    ASSERT_TRUE(WriteFile(file.get(), eicar.data(), static_cast<DWORD>(eicar.size()), &written, nullptr));
  }
  for (const auto& pair : pairs) {
    ASSERT_EQ(ReadFileBytes(Path(pair.clean)), "clean text") << "two files, not one: " << pair.infected;
    for (const std::string& name : {std::string(pair.infected), Path(pair.infected), literal(pair.infected)}) {
      const Run run = Scan(kCheckOptions, name);
      EXPECT_EQ(ReportVerdict(run.report), tirvex::Verdict::kVirus) << "'" << name << "'\n" << run.report;
    }
    const Run clean = Scan(kCheckOptions, pair.clean);
    EXPECT_EQ(ReportVerdict(clean.report), tirvex::Verdict::kClean) << pair.clean << "\n" << clean.report;

    const Outcome host = Host(std::string("check \"") + pair.infected + "\" " + pair.clean);
    std::vector<std::string> verdicts = Lines(host.output);
    verdicts.resize(std::min<size_t>(verdicts.size(), 2));  // the summary follows
    EXPECT_EQ(verdicts, (std::vector<std::string>{std::string(pair.infected) + ": RESULT_VIRUS (1) virus found: EICAR-Test-File",
                                                  std::string(pair.clean) + ": RESULT_OK (0) clean"}))
        << host.output;
  }
  // A cure reaches that very file, or, where the system cannot name it (Wine
  // gives it the neighbour's name), is refused: the neighbour is never touched.
  for (const auto& pair : pairs) {
    const Run cure = Scan(kCureOptions, pair.infected);
    EXPECT_EQ(ReportVerdict(cure.report), tirvex::Verdict::kVirus) << cure.report;
    const std::string left = ReadFileBytes(literal(pair.infected));
    if (HasLine(cure.report, "removed from")) EXPECT_EQ(left, "") << cure.report;
    else EXPECT_EQ(left, TestFileText()) << cure.report;
    EXPECT_EQ(ReadFileBytes(Path(pair.clean)), "clean text") << cure.report;
    EXPECT_EQ(FolderEntries(work_).size(), 9u) << cure.report;  // the pairs and the report, nothing left aside
  }
  for (const auto& pair : pairs)  // the folder's removal cannot name them
    EXPECT_TRUE(DeleteFileA(literal(pair.infected).c_str())) << pair.infected;
}

// A file that another program keeps rewriting while the built-in engine reads
// it is read twice, changes both times, and so gets no verdict.
TEST_F(Mdl32cliTest, AFileThatKeepsChangingGetsNoVerdict) {
  WriteFileBytes(Path("busy.bin"), std::string(64 << 20, 'x'));
  const win32::UniqueHandle file(CreateFileA(Path("busy.bin").c_str(), GENERIC_WRITE,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(file);
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (unsigned i = 0; !stop; ++i) {
      LARGE_INTEGER start = {};
      DWORD written = 0;
      SetFilePointerEx(file.get(), start, nullptr, FILE_BEGIN);
      WriteFile(file.get(), i % 2 ? "ABCD" : "abcd", 4, &written, nullptr);
      Sleep(1);
    }
  });
  const Run run = Scan(kCheckOptions, "busy.bin");
  stop = true;
  writer.join();
  EXPECT_EQ(ReportVerdict(run.report), tirvex::Verdict::kNone) << run.report;
  EXPECT_TRUE(HasLine(run.report, "Could not scan busy.bin: it changed while it was being checked")) << run.report;
}

// Another program that appends while a cure runs is kept out until the cured
// copy is in place, so nothing it wrote is lost.
TEST_F(Mdl32cliTest, CureKeepsOtherWritersOutUntilTheCopyIsInPlace) {
  const std::string scanner = ScannerCopy({{"mdl32cli.ini", kDemoEngineSettings}, {"signatures.txt", "Test.One\t41 42 43\n"}});
  std::string content = "ABC" + std::string(48 << 20, 'x') + "ABC";
  WriteFileBytes(Path("big.bin"), content);
  content.clear();
  std::atomic<bool> done{false};
  Run cure;
  std::thread run([&] {
    cure = Scan(kCureOptions, "big.bin", scanner);
    done = true;
  });
  const std::string appended = "+APPENDED+";
  int written = 0, blocked = 0;
  while (!done) {
    {
      const win32::UniqueHandle file(CreateFileA(Path("big.bin").c_str(), FILE_APPEND_DATA,
                                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                 OPEN_EXISTING, 0, nullptr));
      DWORD count = 0;
      if (file && WriteFile(file.get(), appended.data(), static_cast<DWORD>(appended.size()), &count, nullptr))
        ++written;
      else
        ++blocked;
    }
    Sleep(5);  // open now and then, as a log writer would
  }
  run.join();
  EXPECT_EQ(ReportVerdict(cure.report), tirvex::Verdict::kVirus) << cure.report;
  EXPECT_TRUE(HasLine(cure.report, "Virus 'Test.One' removed from big.bin")) << cure.report;
  const std::string cured = ReadFileBytes(Path("big.bin"));
  size_t found = 0;
  for (size_t at = cured.find(appended); at != std::string::npos; at = cured.find(appended, at + 1)) ++found;
  EXPECT_EQ(found, static_cast<size_t>(written));
  EXPECT_EQ(cured.find("ABC"), std::string::npos);
  EXPECT_EQ(cured.size(), (48u << 20) + found * appended.size());
  EXPECT_GT(blocked, 0);  // the appender did try while the cure held the file
  EXPECT_EQ(FolderEntries(work_), (std::vector<std::string>{"big.bin", "scanner1", "tirvex.log"}));
}

// ctest's "links" fixture makes C:\tirvex-links with Unix symbolic links
// (Wine's CreateSymbolicLink makes none): link.com to real\target.com and
// folder-link to real. A cure through either cures the target and leaves
// the link a link.
TEST_F(Mdl32cliTest, CureThroughALinkCuresTheFileItPointsTo) {
  const std::string links = "C:\\tirvex-links";
  if (!FileExists(links + "\\real")) GTEST_SKIP() << "run through ctest, which makes " << links;
  const std::string target = links + "\\real\\target.com";
  for (const std::string& via : {links + "\\link.com", links + "\\folder-link\\target.com"}) {
    WriteFileBytes(target, TestFileText());
    const Run cure = Scan(kCureOptions, via);
    EXPECT_EQ(ReportVerdict(cure.report), tirvex::Verdict::kVirus) << via << "\n" << cure.report;
    EXPECT_TRUE(HasLine(cure.report, "removed from " + via)) << cure.report;
    EXPECT_EQ(ReadFileBytes(target), "") << via;
    // Still the same file under both names: the link was not replaced by a copy.
    WriteFileBytes(target, "after");
    EXPECT_EQ(ReadFileBytes(via), "after") << via;
    EXPECT_EQ(FolderEntries(links + "\\real"), std::vector<std::string>{"target.com"});
  }
}

class SignatureListTest : public Mdl32cliTest {
 protected:
  std::string ScannerWithList(const std::string& list) { return ScannerCopy({{"mdl32cli.ini", kDemoEngineSettings}, {"signatures.txt", list}}); }
};

TEST_F(SignatureListTest, SignaturesAreFoundAnywhereAndCutOut) {
  const std::string scanner =
      ScannerWithList("# made up for the test\r\n\r\nTest.One\t41 42 43\r\nTest.Two\t\t5859\n#Test.Off\t30\n");
  WriteFileBytes(Path("sample.bin"), "0AABCBC1XY2ABC3");

  const Run check = Scan(kCheckOptions, "sample.bin", scanner);
  EXPECT_EQ(check.exitCode, 1u);
  EXPECT_EQ(ReportVerdict(check.report), tirvex::Verdict::kVirus);
  EXPECT_TRUE(HasLine(check.report, ">>> Virus 'Test.One' found in file sample.bin")) << check.report;
  EXPECT_TRUE(HasLine(check.report, ">>> Virus 'Test.Two' found in file sample.bin")) << check.report;

  // Cutting "ABC" out of "AABCBC" leaves another "ABC", which goes too.
  const Run cure = Scan(kCureOptions, "sample.bin", scanner);
  EXPECT_EQ(cure.exitCode, 1u);
  EXPECT_EQ(ReadFileBytes(Path("sample.bin")), "0123");
  EXPECT_TRUE(HasLine(cure.report, "Virus 'Test.Two' removed from sample.bin")) << cure.report;
  EXPECT_EQ(Scan(kCheckOptions, "sample.bin", scanner).exitCode, 0u);

  // The scanner reads 64 KiB at a time: a signature across that boundary,
  // and one whose cut joins bytes from both sides of it.
  const std::string before(65536 - 2, '.');
  WriteFileBytes(Path("straddle.bin"), before + "ABC" + "tail");
  EXPECT_EQ(ReportVerdict(Scan(kCheckOptions, "straddle.bin", scanner).report), tirvex::Verdict::kVirus);
  WriteFileBytes(Path("straddle.bin"), before + "AB" + "ABCC" + "tail");
  EXPECT_EQ(ReportVerdict(Scan(kCureOptions, "straddle.bin", scanner).report), tirvex::Verdict::kVirus);
  EXPECT_TRUE(ReadFileBytes(Path("straddle.bin")) == before + "tail");
}

// A signature list the scanner cannot use, and the reason its report gives.
struct UnusableList {
  const char* name;
  const char* list;
  const char* problem;
};
void PrintTo(const UnusableList& c, std::ostream* out) { *out << c.name; }  // the case name in messages

class UnusableListTest : public SignatureListTest, public ::testing::WithParamInterface<UnusableList> {};

TEST_P(UnusableListTest, UnusableListFailsEveryCheck) {
  WriteFileBytes(Path("clean.txt"), "text");
  const Run run = Scan(kCheckOptions, "clean.txt", ScannerWithList(GetParam().list));
  EXPECT_EQ(run.exitCode, 2u);
  EXPECT_EQ(ReportVerdict(run.report), tirvex::Verdict::kNone) << run.report;
  EXPECT_TRUE(HasLine(run.report, GetParam().problem)) << run.report;
}

INSTANTIATE_TEST_SUITE_P(
    SignatureList, UnusableListTest,
    ::testing::Values(
        UnusableList{"no_tab", "# fine\nNoTab 41 42\n", "line 2: no tab"},
        UnusableList{"odd_digit_count", "Odd\t414\n", "line 1: bytes are not pairs"},
        UnusableList{"not_hex", "NotHex\tZZ\n", "line 1: bytes are not pairs"},
        UnusableList{"no_bytes", "Empty\t  \n", "line 1: no bytes"},
        UnusableList{"quote_in_name", "It's\t41\n", "line 1: name holds a quote"},
        // as defused in the report
        UnusableList{"clean_marker_in_name", "swept in\t41\n", "line 1: name holds the report word 'swept?in'"},
        // The reason quotes the name's marker word, which must not make the line a virus line.
        UnusableList{"virus_marker_in_name", "x>>> Virus y\t41\n",
                     "line 1: name holds the report word '>>>?Virus '"}),
    CaseName());

}  // namespace
}  // namespace tirvex::tools_test
