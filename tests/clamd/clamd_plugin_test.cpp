// Checks and cures through the plug-in's exported functions with the mdl32cli
// scanner's clamd engine: the real private clamd for verdicts and limits,
// small fake servers for the faults of a network and of a broken server.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/clamd/clamd_fixture.h"
#include "tests/clamd/fake_server.h"
#include "tests/clamd/pausing_proxy.h"
#include "common/win32/unique_any.h"
#include "engines/builtin/test_file.h"

namespace tirvex::clamd_test {
namespace {

using mdl32cli::TestFileText;

bool Holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// --- What each engine sees in the same files ---------------------------------

struct SampleCase {
  const char* name;     // the test's name
  const char* file;     // made here, or copied from clamav-testfiles
  HXP_RESULT builtin;   // with kind = builtin
  HXP_RESULT clamd;     // with the clamd engine
  const char* finding;  // in clamd's virus line
};
void PrintTo(const SampleCase& c, std::ostream* out) { *out << c.name; }

class BothEngines : public ClamdTest, public ::testing::WithParamInterface<SampleCase> {};

TEST_P(BothEngines, GiveTheirVerdicts) {
  const SampleCase& c = GetParam();
  const std::string path = MakeFile(c.file);
  const std::string before = ReadFileBytes(path);

  WriteIni(kDemoEngineSettings);
  EXPECT_EQ(Check(path), c.builtin) << Report();
  WriteIni(ClamdIni(ClamdServer()));
  EXPECT_EQ(Check(path), c.clamd) << Report();
  if (c.clamd == RESULT_VIRUS)
    EXPECT_TRUE(Holds(Report(), ">>> Virus '" + std::string(c.finding))) << Report();
  else
    EXPECT_TRUE(Holds(Report(), "swept in")) << Report();
  EXPECT_EQ(ReadFileBytes(path), before) << "a check changed the file";
}

INSTANTIATE_TEST_SUITE_P(
    Samples, BothEngines,
    ::testing::Values(SampleCase{"CleanText", "clean.txt", RESULT_OK, RESULT_OK, ""},
                      SampleCase{"EmptyFile", "empty.txt", RESULT_OK, RESULT_OK, ""},
                      SampleCase{"TestFile", "eicar.com", RESULT_VIRUS, RESULT_VIRUS, "Tirvex.Test.Text"},
                      SampleCase{"ClamExe", "clam.exe", RESULT_OK, RESULT_VIRUS, "Tirvex.Test.Sample"},
                      SampleCase{"Zip", "clam.zip", RESULT_OK, RESULT_VIRUS, "Tirvex.Test.Sample"},
                      SampleCase{"SevenZip", "clam.7z", RESULT_OK, RESULT_VIRUS, "Tirvex.Test.Sample"},
                      SampleCase{"Upx", "clam-upx.exe", RESULT_OK, RESULT_VIRUS, "Tirvex.Test.Sample"},
                      SampleCase{"Cab", "clam.cab", RESULT_OK, RESULT_VIRUS, "Tirvex.Test.Sample"},
                      SampleCase{"Pdf", "clam.pdf", RESULT_OK, RESULT_VIRUS, "Tirvex.Test.Sample"},
                      SampleCase{"TarGz", "clam.tar.gz", RESULT_OK, RESULT_VIRUS, "Tirvex.Test.Sample"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Size limits: ours, and clamd's own -------------------------------------
// The private clamd runs with StreamMaxLength 1M, MaxFileSize 512K and
// AlertExceedsMax yes.

struct LimitCase {
  const char* name;
  size_t size;
  const char* more;  // extra lines of mdl32cli.ini
  const char* line;  // in the report
};
void PrintTo(const LimitCase& c, std::ostream* out) { *out << c.name; }


class Limits : public ClamdTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(Limits, GiveNoVerdict) {
  const LimitCase& c = GetParam();
  const std::string path = Path("big.bin");
  WriteFileBytes(path, NoiseBytes(c.size));
  WriteIni(ClamdIni(ClamdServer(), c.more));
  EXPECT_EQ(Check(path), RESULT_FAILED) << Report();
  EXPECT_TRUE(Holds(Report(), c.line)) << Report();
  RecordProperty("report", Report());
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, Limits,
    ::testing::Values(
        // Nothing is sent.
        LimitCase{"OverMaxSize", 2048, "max_size = 1K\r\n",
                  "Could not scan "},
        LimitCase{"OverMaxSizeByOneByte", 1025, "max_size = 1K\r\n", "1025 bytes, more than max_size"},
        // clamd cuts the stream off and answers "INSTREAM size limit exceeded. ERROR".
        LimitCase{"OverClamdStreamLimit", 2 << 20, "", "INSTREAM size limit exceeded. ERROR"},
        // clamd looked at part of it only.
        LimitCase{"OverClamdFileLimit", 600 << 10, "", "completely: Heuristics.Limits.Exceeded"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ClamdTest, FileAtMaxSizeIsSent) {
  const std::string path = Path("exact.bin");
  WriteFileBytes(path, NoiseBytes(1024));
  WriteIni(ClamdIni(ClamdServer(), "max_size = 1K\r\n"));
  EXPECT_EQ(Check(path), RESULT_OK) << Report();
}

// --- Faults: never a clean verdict ------------------------------------------

struct FaultCase {
  const char* name;
  Fault fault;
  const char* reply;
  bool nul;     // the reply ends in its NUL
  size_t size;  // of the file checked
};
void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }


class Faults : public ClamdTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(Faults, GiveNoVerdict) {
  const FaultCase& c = GetParam();
  FakeServer server(c.fault, std::string(c.reply) + (c.nul ? std::string(1, '\0') : ""));
  const std::string path = Path("file.bin");
  WriteFileBytes(path, NoiseBytes(c.size));
  WriteIni(ClamdIni(Server(server.port()), "", 3));
  EXPECT_EQ(Check(path), RESULT_FAILED) << Report();
  EXPECT_TRUE(Holds(Report(), "Could not")) << Report();
  EXPECT_GE(server.connections(), 1);
  EXPECT_TRUE(Holds(Report(), Server(server.port()))) << "the server is not named:\n" << Report();
  if (Holds(c.reply, "ERROR")) {  // and what it said
    EXPECT_TRUE(Holds(Report(), c.reply)) << Report();
  }
  RecordProperty("report", Report());
}

INSTANTIATE_TEST_SUITE_P(
    Servers, Faults,
    ::testing::Values(FaultCase{"NeverAnswers", Fault::kSilent, "", false, 1000},
                      FaultCase{"ClosesAtOnce", Fault::kCloseAtOnce, "", false, 1000},
                      FaultCase{"ClosesMidStream", Fault::kCloseMidStream, "", false, 1 << 20},
                      FaultCase{"ResetsMidStream", Fault::kResetMidStream, "", false, 1 << 20},
                      FaultCase{"AnswersNonsense", Fault::kReply, "stream: PERHAPS", true, 1000},
                      FaultCase{"AnswersOkOfAnotherShape", Fault::kReply, "other: OK", true, 1000},
                      FaultCase{"AnswersOkWithoutNulThenCloses", Fault::kReply, "stream: OK", false, 1000},
                      FaultCase{"AnswersOkBeforeTheWholeFile", Fault::kReplyEarly, "stream: OK", true, 8 << 20},
                      FaultCase{"AnswersError", Fault::kReply, "INSTREAM size limit exceeded. ERROR", true, 1000},
                      FaultCase{"AnswersOtherError", Fault::kReply, "Error processing command. ERROR", true, 1000}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ClamdTest, NoServerListeningNamesEachServerTried) {
  const int first = FreePort(), second = FreePort();
  WriteFileBytes(Path("eicar.com"), TestFileText());
  WriteIni(ClamdIni(Server(first) + "," + Server(second)));
  EXPECT_EQ(Check(Path("eicar.com")), RESULT_FAILED) << Report();
  const std::string report = Report();
  EXPECT_TRUE(Holds(report, "Could not")) << report;
  EXPECT_TRUE(Holds(report, Server(first))) << report;
  EXPECT_TRUE(Holds(report, Server(second))) << report;
  RecordProperty("report", report);
}

// --- Failover: the next server after a transport failure or a whole ERROR
// reply, never after another reply or a cut one

struct FailoverCase {
  const char* name;
  Fault fault;  // of the first server; kReply with `reply` for a final answer
  const char* reply;
  HXP_RESULT expected;  // for the test file, clamd second
};
void PrintTo(const FailoverCase& c, std::ostream* out) { *out << c.name; }


class Failover : public ClamdTest, public ::testing::WithParamInterface<FailoverCase> {};

TEST_P(Failover, MovesOnAfterATransportFailureOrAnError) {
  const FailoverCase& c = GetParam();
  std::unique_ptr<FakeServer> fake;
  std::string first;
  if (std::string(c.name) == "NothingListening") {
    first = Server(FreePort());
  } else {
    fake = std::make_unique<FakeServer>(c.fault, std::string(c.reply, std::char_traits<char>::length(c.reply) + 1));
    first = Server(fake->port());
  }
  // Large enough that a cut mid-stream happens mid-stream.
  const std::string path = Path("infected.com");
  WriteFileBytes(path, TestFileText() + std::string(300 << 10, ' ') + "x");
  WriteIni(ClamdIni(first + ", " + ClamdServer(), "retries = 0\r\n", 3));  // failover alone
  EXPECT_EQ(Check(path), c.expected) << Report();
  if (fake) {
    EXPECT_EQ(fake->connections(), 1);
  }
}

INSTANTIATE_TEST_SUITE_P(
    FirstServer, Failover,
    ::testing::Values(FailoverCase{"NothingListening", Fault::kSilent, "", RESULT_VIRUS},
                      FailoverCase{"NeverAnswers", Fault::kSilent, "", RESULT_VIRUS},
                      FailoverCase{"ClosesAtOnce", Fault::kCloseAtOnce, "", RESULT_VIRUS},
                      FailoverCase{"ClosesMidStream", Fault::kCloseMidStream, "", RESULT_VIRUS},
                      FailoverCase{"ResetsMidStream", Fault::kResetMidStream, "", RESULT_VIRUS},
                      // A whole reply that it could not scan is the server's failure.
                      FailoverCase{"AnswersSizeError", Fault::kReply, "INSTREAM size limit exceeded. ERROR",
                                   RESULT_VIRUS},
                      FailoverCase{"AnswersOtherError", Fault::kReply, "Error processing command. ERROR",
                                   RESULT_VIRUS},
                      // Any other reply is final: the second server is not asked.
                      FailoverCase{"AnswersNoVerdict", Fault::kReply, "stream: PERHAPS", RESULT_FAILED},
                      FailoverCase{"AnswersOk", Fault::kReply, "stream: OK", RESULT_OK}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Cure: clamd cannot remove a virus, and nothing says it did --------------

struct CureCase {
  const char* name;
  const char* file;
  HXP_RESULT expected;
};
void PrintTo(const CureCase& c, std::ostream* out) { *out << c.name; }

class Curing : public ClamdTest, public ::testing::WithParamInterface<CureCase> {};

TEST_P(Curing, LeavesTheFileAsItWas) {
  const CureCase& c = GetParam();
  const std::string file = c.file;
  const std::string path = MakeFile(file);
  const std::string before = ReadFileBytes(path);
  WriteIni(ClamdIni(ClamdServer()));
  EXPECT_EQ(Cure(path), c.expected) << Report();
  EXPECT_EQ(ReadFileBytes(path), before);
  EXPECT_EQ(FolderEntries(work_), (std::vector<std::string>{file, "scanner", "tirvex.log"}))
      << "a temporary file was left behind";
}

INSTANTIATE_TEST_SUITE_P(Files, Curing,
                         ::testing::Values(CureCase{"TestFile", "eicar.com", RESULT_NOT_CURED},
                                           CureCase{"Zip", "clam.zip", RESULT_NOT_CURED},
                                           CureCase{"CleanText", "clean.txt", RESULT_OK}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ClamdTest, ACureWhoseRecheckFailsOverToAServerWithoutTheSignatureIsNotDone) {
  // The first server finds the virus in the cure run and, busy, resets the
  // re-check's connection; the second, whose database lacks the signature,
  // answers clean. The file did not change, so nothing was cured.
  const std::string found = "stream: Tirvex.Test.Text FOUND", clean = "stream: OK";
  FakeServer first(Fault::kReplyOnce, std::string(found.c_str(), found.size() + 1));
  FakeServer second(Fault::kReply, std::string(clean.c_str(), clean.size() + 1));
  const std::string path = MakeFile("eicar.com");
  const std::string before = ReadFileBytes(path);
  WriteIni(ClamdIni(Server(first.port()) + ", " + Server(second.port()), "retries = 0\r\n", 3));
  EXPECT_EQ(Cure(path), RESULT_NOT_CURED) << Report();
  EXPECT_EQ(first.connections(), 2);
  EXPECT_EQ(second.connections(), 1) << "the re-check did not fail over";
  EXPECT_TRUE(Holds(Report(), "swept in")) << "the re-check was clean: " << Report();
  EXPECT_EQ(ReadFileBytes(path), before);
}

// --- mdl32cli.ini errors: no verdict, never the built-in engine's ------------

struct IniCase {
  const char* name;
  const char* ini;
  const char* line;  // the report's line
};
void PrintTo(const IniCase& c, std::ostream* out) { *out << c.name; }


class IniErrors : public ClamdTest, public ::testing::WithParamInterface<IniCase> {};

TEST_P(IniErrors, GiveNoVerdict) {
  const IniCase& c = GetParam();
  // The test file, which the built-in engine would find.
  WriteFileBytes(Path("eicar.com"), TestFileText());
  WriteIni(c.ini);
  EXPECT_EQ(Check(Path("eicar.com")), RESULT_FAILED) << Report();
  EXPECT_TRUE(Holds(Report(), c.line)) << Report();
}

INSTANTIATE_TEST_SUITE_P(
    Files, IniErrors,
    ::testing::Values(
        IniCase{"UnknownKey", "[engine]\r\nkind = clamd\r\nservers = 127.0.0.1:1\r\nretry = 3\r\n",
                "Could not use mdl32cli.ini: line 4: "},
        IniCase{"UnknownSection", "[engine]\nkind = builtin\n[network]\n", "Could not use mdl32cli.ini: line 3: "},
        IniCase{"UnknownKind", "[engine]\nkind = cloud\n", "Could not use mdl32cli.ini: line 2: "},
        IniCase{"ClamdWithoutServers", "[engine]\nkind = clamd\n", "Could not use mdl32cli.ini: line "},
        IniCase{"EmptyServers", "[engine]\nkind = clamd\nservers =\n", "Could not use mdl32cli.ini: line "},
        IniCase{"ServerWithoutPort", "[engine]\nkind = clamd\nservers = 127.0.0.1\n",
                "Could not use mdl32cli.ini: line 3: "},
        IniCase{"PortOutOfRange", "[engine]\nkind = clamd\nservers = 127.0.0.1:70000\n",
                "Could not use mdl32cli.ini: line 3: "},
        IniCase{"TimeoutNotANumber", "[engine]\nkind = clamd\nservers = 127.0.0.1:1\nconnect_timeout = soon\n",
                "Could not use mdl32cli.ini: line 4: "},
        IniCase{"BadSizeSuffix", "; site set-up\r\n[engine]\r\nkind = clamd\r\nservers = 127.0.0.1:1\r\nmax_size = 25Q\r\n",
                "Could not use mdl32cli.ini: line 5: "},
        IniCase{"KeyOutsideSection", "kind = clamd\n", "Could not use mdl32cli.ini: line 1: "},
        IniCase{"LineWithoutEquals", "[engine]\nkind clamd\n", "Could not use mdl32cli.ini: line 2: "}),
    [](const auto& info) { return std::string(info.param.name); });

// --- A file that changes while it is streamed ---------------------------------
// The proxy holds the stream after 256 KiB while the start of the file, sent
// already, is overwritten with the test text: clamd sees the old start and
// the rest, a mix that never existed as one file, and would answer OK.

int ClamdPort() { return std::stoi(ClamdServer().substr(ClamdServer().rfind(':') + 1)); }

void WriteTestTextAtStart(const std::string& path) {
  const win32::UniqueHandle file(CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                             nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(file) << GetLastError();
  const std::string text = TestFileText();
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr));
}

TEST_F(ClamdTest, FileRewrittenWhileStreamedIsCheckedAgain) {
  const std::string path = Path("rewritten.bin");
  WriteFileBytes(path, NoiseBytes(400 * 1024));
  PausingProxy proxy(ClamdPort(), 256 * 1024, [&](int connection) {
    if (connection == 1) WriteTestTextAtStart(path);
  });
  WriteIni(ClamdIni(Server(proxy.port())));
  EXPECT_EQ(Check(path), RESULT_VIRUS) << Report();
  EXPECT_TRUE(Holds(Report(), ">>> Virus 'Tirvex.Test.Text")) << Report();
  EXPECT_EQ(proxy.connections(), 2);
}

TEST_F(ClamdTest, FileRewrittenOnEveryPassGetsNoVerdict) {
  const std::string path = Path("rewritten.bin");
  WriteFileBytes(path, NoiseBytes(400 * 1024));
  PausingProxy proxy(ClamdPort(), 256 * 1024, [&](int) { WriteTestTextAtStart(path); });
  WriteIni(ClamdIni(Server(proxy.port())));
  EXPECT_EQ(Check(path), RESULT_FAILED) << Report();
  EXPECT_TRUE(Holds(Report(), "Could not scan " + path + ": it changed while it was being checked")) << Report();
  EXPECT_EQ(proxy.connections(), 2);
}

// While the file is streamed its folder is moved aside and another folder of
// that name holds another file, of the same size: the name no longer names
// the file that was read, so the file now under the name is checked.
TEST_F(ClamdTest, FileWhoseNameComesToNameAnotherFileIsCheckedAgain) {
  ASSERT_TRUE(CreateDirectoryA(Path("folder").c_str(), nullptr));
  const std::string path = Path("folder\\same.bin");
  const std::string noise = NoiseBytes(400 * 1024);
  WriteFileBytes(path, noise);
  PausingProxy proxy(ClamdPort(), 256 * 1024, [&](int connection) {
    if (connection != 1) return;
    ASSERT_TRUE(MoveFileA(Path("folder").c_str(), Path("folder-aside").c_str())) << GetLastError();
    ASSERT_TRUE(CreateDirectoryA(Path("folder").c_str(), nullptr));
    WriteFileBytes(path, TestFileText() + noise.substr(TestFileText().size()));
  });
  WriteIni(ClamdIni(Server(proxy.port())));
  EXPECT_EQ(Check(path), RESULT_VIRUS) << Report();
  EXPECT_TRUE(Holds(Report(), ">>> Virus 'Tirvex.Test.Text")) << Report();
  EXPECT_EQ(proxy.connections(), 2);
  EXPECT_EQ(ReadFileBytes(Path("folder-aside\\same.bin")), noise);
}

TEST_F(ClamdTest, IniWithCommentsAndBuiltinKindUsesTheBuiltinEngine) {
  WriteFileBytes(Path("eicar.com"), TestFileText());
  WriteIni("# chosen by the site\r\n[engine]\r\n  kind=builtin   ; the demo engine\r\n\r\n");
  EXPECT_EQ(Check(Path("eicar.com")), RESULT_VIRUS) << Report();
}

TEST_F(ClamdTest, IniAsTheExampleWritesIt) {
  WriteFileBytes(Path("eicar.com"), TestFileText());
  WriteIni("[engine]\nkind = clamd                  ; clamd, or builtin (the demo engine)\nservers = " + ClamdServer() +
           "      ; tried in order\nconnect_timeout = 5\nscan_timeout = 120\nmax_size = 25M\n");
  EXPECT_EQ(Check(Path("eicar.com")), RESULT_VIRUS) << Report();
}

}  // namespace
}  // namespace tirvex::clamd_test
