// The stand-in scanner run directly with the plug-in's own option lines, its
// report read back with the plug-in's own reader.
#include <windows.h>
#include <wincrypt.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "scanner_run.h"
#include "test_file.h"
#include "unique_handle.h"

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

TEST_F(ScannerTest, ReportsTheVerdictThePluginReads) {
  const std::string eicar = TestFileText();
  const std::string blanks = " \t\r\n\x1a";
  std::string padded = eicar;
  while (padded.size() < 128) padded += blanks[padded.size() % blanks.size()];
  ASSERT_TRUE(CreateDirectoryA(Path("a folder").c_str(), nullptr));
  const struct {
    const char* file;
    std::string content;
    DWORD exitCode;
    HXP_RESULT verdict;
    std::string line;
  } cases[] = {
      {"clean.txt", "just text\r\n", 0, RESULT_OK, "no viruses found"},
      {"eicar.com", eicar, 1, RESULT_VIRUS, ">>> Virus 'EICAR-Test-File' found in file eicar.com"},
      {"padded.com", padded, 1, RESULT_VIRUS, "EICAR-Test-File"},
      {"too-long.com", padded + " ", 0, RESULT_OK, "no viruses found"},
      {"trailing-text.com", eicar + "x", 0, RESULT_OK, "no viruses found"},
      {"not-at-start.com", " " + eicar, 0, RESULT_OK, "no viruses found"},
      {"cut-short.com", eicar.substr(0, 67), 0, RESULT_OK, "no viruses found"},
      {"a folder\\with blanks.com", eicar, 1, RESULT_VIRUS, "found in file " + Path("a folder\\with blanks.com")},
      {"empty.txt", "", 0, RESULT_OK, "no viruses found"},
  };
  for (const auto& c : cases) {
    const std::string path = Path(c.file);
    WriteFileBytes(path, c.content);
    // The file as the host names it: absolute for the one in a folder.
    const Run run = Scan(kCheckOptions, std::string(c.file).find('\\') != std::string::npos ? path : c.file);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.file;
    EXPECT_EQ(Verdict(run.report), c.verdict) << c.file << "\n" << run.report;
    EXPECT_TRUE(HasLine(run.report, c.line)) << c.file << "\n" << run.report;
    const std::vector<std::string> lines = Lines(run.report);
    EXPECT_TRUE(lines.size() > 1 && lines[1].find("Sweeping") == 0) << run.report;
  }
}

TEST_F(ScannerTest, FileThatCannotBeReadIsAFailure) {
  WriteFileBytes(Path("locked.com"), TestFileText());
  const win32::UniqueHandle held(CreateFileA(Path("locked.com").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                             0, nullptr));
  ASSERT_TRUE(held);
  ASSERT_TRUE(CreateDirectoryA(Path("folder").c_str(), nullptr));
  for (const char* file : {"missing.txt", "locked.com", "folder", ""}) {
    const Run run = Scan(kCheckOptions, file);
    EXPECT_EQ(run.exitCode, 2u) << file;
    EXPECT_EQ(Verdict(run.report), RESULT_FAILED) << file << "\n" << run.report;
    EXPECT_TRUE(HasLine(run.report, std::string("Could not open ") + file)) << run.report;
  }
}

// A name holding the summary's words must not turn a virus or a failure
// into a clean verdict, nor a line break in it start a line of its own.
TEST_F(ScannerTest, FileNamesCannotForgeReportLines) {
  WriteFileBytes(Path("swept in.com"), TestFileText());
  EXPECT_EQ(Verdict(Scan(kCheckOptions, "swept in.com").report), RESULT_VIRUS);
  EXPECT_EQ(Verdict(Scan(kCheckOptions, "missing swept in.txt").report), RESULT_FAILED);
  EXPECT_EQ(Verdict(Scan(kCheckOptions, "x\n1 file(s) swept in 0 seconds").report), RESULT_FAILED);
}

TEST_F(ScannerTest, CommandLineIsSplitByWindowsRules) {
  // Every name is missing, so the report shows how it was understood.
  const struct {
    const char* commandLine;
    const char* file;
  } cases[] = {
      {"-p=tirvex.log plain.txt", "plain.txt"},
      {"\"-p=tirvex.log\" -f\t-s   \"with  blanks.txt\"", "with  blanks.txt"},
      {"-p=tirvex.log a\\\\b\\c.txt", "a\\\\b\\c.txt"},
      {"-p=tirvex.log \"a\\\"b\"", "a\"b"},
      {"-p=tirvex.log \"a\\\\\\\"b\"", "a\\\"b"},
      {"-p=tirvex.log \"dir\\\\\"", "dir\\"},
      {"-p=tirvex.log \"dir\\\\\\\\\"", "dir\\\\"},
      {"-p=tirvex.log x\"y z\"w", "xy zw"},
      {"-p=tirvex.log \"\"", ""},
  };
  for (const auto& c : cases) {
    const Run run = Raw(c.commandLine);
    EXPECT_EQ(Verdict(run.report), RESULT_FAILED) << c.commandLine << "\n" << run.report;
    EXPECT_TRUE(HasLine(run.report, std::string("Could not open ") + c.file + " (error"))
        << c.commandLine << "\n" << run.report;
  }
}

TEST_F(ScannerTest, ArgumentsItCannotUnderstandAreAFailure) {
  WriteFileBytes(Path("clean.txt"), "text");
  for (const char* commandLine : {"-p=tirvex.log -zz clean.txt", "-p=tirvex.log -p= clean.txt",
                                  "-p=tirvex.log clean.txt clean.txt"}) {
    const Run run = Raw(commandLine);
    EXPECT_EQ(run.exitCode, 2u) << commandLine;
    EXPECT_EQ(Verdict(run.report), RESULT_FAILED) << commandLine << "\n" << run.report;
    EXPECT_TRUE(HasLine(run.report, "Could not understand the arguments")) << commandLine << "\n" << run.report;
  }
  // Without -p= the report goes to standard output.
  DeleteFileA(Path(kReportName).c_str());
  const Outcome outcome = RunProgram(ScannerFolder() + "\\mdl32cli.exe", "-zz clean.txt", work_);
  EXPECT_EQ(outcome.exitCode, 2u);
  EXPECT_TRUE(HasLine(outcome.output, "Could not understand the arguments: unknown option '-zz'")) << outcome.output;
  EXPECT_FALSE(FileExists(Path(kReportName)));
}

TEST_F(ScannerTest, CureEmptiesTheTestFileInPlace) {
  WriteFileBytes(Path("eicar.com"), TestFileText() + "\r\n");
  const Run cure = Scan(kCureOptions, "eicar.com");
  EXPECT_EQ(cure.exitCode, 1u);
  EXPECT_EQ(Verdict(cure.report), RESULT_VIRUS) << cure.report;
  EXPECT_TRUE(HasLine(cure.report, "Virus 'EICAR-Test-File' removed from eicar.com")) << cure.report;
  EXPECT_EQ(ReadFileBytes(Path("eicar.com")), "");
  EXPECT_EQ(FolderEntries(work_), (std::vector<std::string>{"eicar.com", "tirvex.log"}));

  const Run recheck = Scan(kCheckOptions, "eicar.com");
  EXPECT_EQ(recheck.exitCode, 0u);
  EXPECT_EQ(Verdict(recheck.report), RESULT_OK);
}

TEST_F(ScannerTest, CureThatCannotWriteLeavesTheOriginal) {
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
    EXPECT_EQ(Verdict(run.report), RESULT_VIRUS) << file << "\n" << run.report;
    EXPECT_TRUE(HasLine(run.report, std::string("Could not cure ") + file)) << run.report;
    EXPECT_EQ(ReadFileBytes(Path(file)), infected) << file;
  }
  EXPECT_EQ(FolderEntries(work_), (std::vector<std::string>{"held.com", "read-only.com", "tirvex.log"}));
}

TEST_F(ScannerTest, LastArgumentIsAlwaysTheFile) {
  WriteFileBytes(Path("notes.txt"), "my notes");
  WriteFileBytes(Path("-p=notes.txt"), TestFileText());
  const Run run = Scan(kCheckOptions, "-p=notes.txt");
  EXPECT_EQ(Verdict(run.report), RESULT_VIRUS) << run.report;
  EXPECT_TRUE(HasLine(run.report, ">>> Virus 'EICAR-Test-File' found in file -p=notes.txt")) << run.report;
  EXPECT_EQ(ReadFileBytes(Path("notes.txt")), "my notes");
  // A forgotten file name leaves an option last: it is a file that is not there.
  const Run forgotten = Raw("-p=tirvex.log -di");
  EXPECT_EQ(Verdict(forgotten.report), RESULT_FAILED);
  EXPECT_TRUE(HasLine(forgotten.report, "Could not open -di (error 2")) << forgotten.report;
}

// From a command prompt the program's own name comes first.
TEST_F(ScannerTest, ProgramNameInFrontIsPassedOver) {
  WriteFileBytes(Path("eicar.com"), TestFileText());
  for (const std::string& name : {std::string("mdl32cli.exe"), std::string("MDL32CLI"),
                                  "\"" + ScannerFolder() + "\\Mdl32Cli.exe\""}) {
    const Run run = Raw(name + " -p=tirvex.log eicar.com");
    EXPECT_EQ(run.exitCode, 1u) << name;
    EXPECT_EQ(Verdict(run.report), RESULT_VIRUS) << name << "\n" << run.report;
  }
}

// A disk file named like a device is read as that file, never the device;
// a device itself is never read (AUX would wait for input for ever).
TEST_F(ScannerTest, DeviceNamesAreNeverRead) {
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
    EXPECT_EQ(Verdict(run.report), RESULT_VIRUS) << name << "\n" << run.report;
    EXPECT_TRUE(HasLine(run.report, "found in file " + name)) << run.report;
  }
  for (const char* name : {"con.txt", "lpt1.com", "prn", "CONIN$", "\\\\.\\nul", "\\\\.\\aux"}) {
    const Run run = Scan(kCheckOptions, name);
    EXPECT_EQ(run.exitCode, 2u) << name;
    EXPECT_EQ(Verdict(run.report), RESULT_FAILED) << name << "\n" << run.report;
    EXPECT_TRUE(HasLine(run.report, std::string("Could not open ") + name)) << run.report;
  }
  const Run cure = Scan(kCureOptions, "nul.com");
  EXPECT_EQ(Verdict(cure.report), RESULT_VIRUS) << cure.report;
  EXPECT_TRUE(HasLine(cure.report, "Virus 'EICAR-Test-File' removed from nul.com")) << cure.report;
  EXPECT_EQ(ReadFileBytes(literal("nul.com")), "");
  EXPECT_EQ(ReadFileBytes(literal("aux.com")), TestFileText());
  for (const char* name : {"nul.com", "aux.com", "com1.txt"})  // the folder's removal cannot name them
    EXPECT_TRUE(DeleteFileA(literal(name).c_str())) << name;
}

// Another program that appends while a cure runs is kept out until the cured
// copy is in place, so nothing it wrote is lost.
TEST_F(ScannerTest, CureKeepsOtherWritersOutUntilTheCopyIsInPlace) {
  const std::string scanner = ScannerCopy({{"signatures.txt", "Test.One\t41 42 43\n"}});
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
  EXPECT_EQ(Verdict(cure.report), RESULT_VIRUS) << cure.report;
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
TEST_F(ScannerTest, CureThroughALinkCuresTheFileItPointsTo) {
  const std::string links = "C:\\tirvex-links";
  if (!FileExists(links + "\\real")) GTEST_SKIP() << "run through ctest, which makes " << links;
  const std::string target = links + "\\real\\target.com";
  for (const std::string& via : {links + "\\link.com", links + "\\folder-link\\target.com"}) {
    WriteFileBytes(target, TestFileText());
    const Run cure = Scan(kCureOptions, via);
    EXPECT_EQ(Verdict(cure.report), RESULT_VIRUS) << via << "\n" << cure.report;
    EXPECT_TRUE(HasLine(cure.report, "removed from " + via)) << cure.report;
    EXPECT_EQ(ReadFileBytes(target), "") << via;
    // Still the same file under both names: the link was not replaced by a copy.
    WriteFileBytes(target, "after");
    EXPECT_EQ(ReadFileBytes(via), "after") << via;
    EXPECT_EQ(FolderEntries(links + "\\real"), std::vector<std::string>{"target.com"});
  }
}

class SignatureListTest : public ScannerTest {
 protected:
  std::string ScannerWithList(const std::string& list) { return ScannerCopy({{"signatures.txt", list}}); }
};

TEST_F(SignatureListTest, SignaturesAreFoundAnywhereAndCutOut) {
  const std::string scanner =
      ScannerWithList("# made up for the test\r\n\r\nTest.One\t41 42 43\r\nTest.Two\t\t5859\n#Test.Off\t30\n");
  WriteFileBytes(Path("sample.bin"), "0AABCBC1XY2ABC3");

  const Run check = Scan(kCheckOptions, "sample.bin", scanner);
  EXPECT_EQ(check.exitCode, 1u);
  EXPECT_EQ(Verdict(check.report), RESULT_VIRUS);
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
  EXPECT_EQ(Verdict(Scan(kCheckOptions, "straddle.bin", scanner).report), RESULT_VIRUS);
  WriteFileBytes(Path("straddle.bin"), before + "AB" + "ABCC" + "tail");
  EXPECT_EQ(Verdict(Scan(kCureOptions, "straddle.bin", scanner).report), RESULT_VIRUS);
  EXPECT_TRUE(ReadFileBytes(Path("straddle.bin")) == before + "tail");
}

TEST_F(SignatureListTest, UnusableListFailsEveryCheck) {
  const struct {
    const char* list;
    const char* problem;
  } cases[] = {
      {"# fine\nNoTab 41 42\n", "line 2: no tab"},
      {"Odd\t414\n", "line 1: bytes are not pairs"},
      {"NotHex\tZZ\n", "line 1: bytes are not pairs"},
      {"Empty\t  \n", "line 1: no bytes"},
      {"It's\t41\n", "line 1: name holds a quote"},
      {"swept in\t41\n", "line 1: name holds the report word 'swept?in'"},  // as defused in the report
      // The reason quotes the name's marker word, which must not make the line a virus line.
      {"x>>> Virus y\t41\n", "line 1: name holds the report word '>>>?Virus '"},
  };
  WriteFileBytes(Path("clean.txt"), "text");
  for (const auto& c : cases) {
    const std::string scanner = ScannerWithList(c.list);
    const Run run = Scan(kCheckOptions, "clean.txt", scanner);
    EXPECT_EQ(run.exitCode, 2u) << c.list;
    EXPECT_EQ(Verdict(run.report), RESULT_FAILED) << c.list << "\n" << run.report;
    EXPECT_TRUE(HasLine(run.report, c.problem)) << c.list << "\n" << run.report;
  }
}

}  // namespace
}  // namespace tirvex::tools_test
