// The scanner copy and hxphost as programs with the clamd engine: the cure
// report, `mdl32cli --engine` and the engine lines of `hxphost doctor`.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bridge/scan_report.h"
#include "tests/clamd/clamd_fixture.h"
#include "tests/clamd/fake_server.h"
#include "engines/builtin/test_file.h"

namespace tirvex::clamd_test {
namespace {

using mdl32cli::TestFileText;

// Plain substring search. An empty text holds no non-empty part, so a line that LineWith did not
// find also fails a Holds check made on it.
bool Holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Adds nothing to ClamdTest but a suite name of its own; GoogleTest wants all tests of one suite
// to share one fixture class, so the parameterised suites below derive separately.
class ClamdTools : public ClamdTest {};

// The last line holding `part`, or "": a server's own line comes after any
// summary that lists all servers.
std::string LineWith(const std::string& text, const std::string& part) {
  std::string found;
  for (const std::string& line : Lines(text))
    if (Holds(line, part)) found = line;
  // With no match this is the empty string, which cannot begin with a non-empty prefix, so the
  // prefix checks made on the result fail rather than pass unnoticed.
  return found;
}

TEST_F(ClamdTools, CureReportSaysTheEngineCannotRemoveViruses) {
  const std::string path = Path("eicar.com");
  WriteFileBytes(path, TestFileText());
  WriteIni(ClamdIni(ClamdServer()));
  const Outcome cure = Scanner("-di -p=tirvex.log \"" + path + "\"");
  const std::string report = Report();
  const std::vector<std::string> lines = Lines(report);
  ASSERT_GE(lines.size(), 5u) << report;
  EXPECT_EQ(lines[1].rfind("Sweeping", 0), 0u) << report;
  EXPECT_EQ(lines[2].rfind(">>> Virus 'Tirvex.Test.Text", 0), 0u) << report;
  EXPECT_TRUE(Holds(lines[2], "found in file " + path)) << report;
  // Which clamd decided, on a line the plug-in's reader passes over.
  EXPECT_EQ(lines[3], "Verdict by clamd at " + ClamdServer()) << report;
  tirvex::ScanReportReader reader;
  reader.Feed(report);
  EXPECT_EQ(reader.Finish(), tirvex::Verdict::kVirus) << report;
  EXPECT_EQ(lines[4], "Could not cure " + path + ": the engine cannot remove viruses") << report;
  EXPECT_NE(cure.exitCode, 0u);
  EXPECT_EQ(ReadFileBytes(path), TestFileText());

  // hxphost says so beside what the re-check found.
  const Outcome host = Host("cure eicar.com");
  EXPECT_EQ(host.exitCode, 1u) << host.output;
  const std::string line = Lines(host.output).front();
  EXPECT_EQ(line.rfind("eicar.com: RESULT_NOT_CURED (-2) still infected: Tirvex.Test.Text", 0), 0u) << line;
  EXPECT_TRUE(Holds(line, "; the cure run: Could not cure eicar.com: the engine cannot remove viruses")) << line;
  EXPECT_EQ(ReadFileBytes(path), TestFileText());
}

// --- hxphost -r check -------------------------------------------------------

// A folder of clamav-testfiles samples, checked by hxphost through clamd:
// every virus by the name clamd gave, in a stable order, and the summary.
TEST_F(ClamdTools, HostChecksAFolderOfSamplesAndNamesEachVirus) {
  WriteIni(ClamdIni(ClamdServer()));
  // The parent comes first because CreateDirectoryA makes one level at a time and fails if the
  // parent is absent.
  ASSERT_TRUE(CreateDirectoryA(Path("samples").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA(Path("samples\\packed").c_str(), nullptr));
  for (const std::string name : {"clam.exe", "clam.zip", "eicar.com", "packed\\clam-upx.exe", "packed\\clam.7z"}) {
    // MakeFile takes the bare sample name. For "packed\clam.7z" the backslash is at 6, so
    // substr(7) gives "clam.7z"; with no backslash rfind gives npos, npos + 1 wraps to 0 and the
    // whole name is kept.
    const std::string file = name.substr(name.rfind('\\') + 1);
    ASSERT_TRUE(MoveFileA(MakeFile(file).c_str(), Path("samples\\" + name).c_str())) << name;
  }
  WriteFileBytes(Path("samples\\readme.txt"), "Plain text.\r\n");

  const Outcome outcome = Host("-r check samples");
  EXPECT_EQ(outcome.exitCode, 1u) << outcome.output;
  const std::vector<std::string> lines = Lines(outcome.output);
  // The order is part of the check: the files of a folder come before those of its subfolder, so
  // readme.txt precedes packed\clam-upx.exe although "packed" sorts before "readme".
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"samples\\clam.exe", "RESULT_VIRUS (1) virus found: Tirvex.Test.Sample"},
      {"samples\\clam.zip", "RESULT_VIRUS (1) virus found: Tirvex.Test.Sample"},
      {"samples\\eicar.com", "RESULT_VIRUS (1) virus found: Tirvex.Test.Text"},
      {"samples\\readme.txt", "RESULT_OK (0) clean"},
      {"samples\\packed\\clam-upx.exe", "RESULT_VIRUS (1) virus found: Tirvex.Test.Sample"},
      {"samples\\packed\\clam.7z", "RESULT_VIRUS (1) virus found: Tirvex.Test.Sample"}};
  // Six result lines, six summary lines and at least one line more, 13 in all. The loop and the
  // iterator range below would run past the end on a shorter output.
  ASSERT_GE(lines.size(), expected.size() + 7) << outcome.output;
  // The start of each line is compared, so text after the expected virus name does not fail the
  // test.
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(lines[i].rfind(expected[i].first + ": " + expected[i].second, 0), 0u) << lines[i];
  const std::vector<std::string> summary(lines.begin() + static_cast<std::ptrdiff_t>(expected.size()),
                                         lines.begin() + static_cast<std::ptrdiff_t>(expected.size()) + 6);
  EXPECT_EQ(summary, (std::vector<std::string>{"----------- summary -----------", "files:      6", "clean:      1",
                                               "infected:   5", "cured:      0", "no verdict: 0"}))
      << outcome.output;
  // Puts the output in GoogleTest's result file, so it can be read after a passing run too.
  RecordProperty("output", outcome.output);
}

// --- mdl32cli --engine -------------------------------------------------------

struct EngineCase {
  const char* name;
  int dead;       // servers on which nothing listens, first
  bool clamd;     // then the private clamd
  DWORD exitZero; // 1: exit code 0 expected
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the
// bytes of the struct.
void PrintTo(const EngineCase& c, std::ostream* out) { *out << c.name; }


class EngineReport : public ClamdTest, public ::testing::WithParamInterface<EngineCase> {};

TEST_P(EngineReport, NamesEachServerAndItsAnswer) {
  const EngineCase& c = GetParam();
  std::vector<std::string> dead;
  std::string servers;
  for (int i = 0; i < c.dead; ++i) {
    dead.push_back(Server(FreePort()));
    servers += (servers.empty() ? "" : ",") + dead.back();
  }
  if (c.clamd) servers += (servers.empty() ? "" : ",") + ClamdServer();
  WriteIni(ClamdIni(servers, "max_size = 1M\r\n"));  // the private clamd's StreamMaxLength
  const Outcome engine = Scanner("--engine");
  EXPECT_EQ(engine.exitCode == 0, c.exitZero == 1) << engine.output;
  EXPECT_TRUE(Holds(engine.output, "clamd")) << engine.output;
  for (const std::string& server : dead) EXPECT_NE(LineWith(engine.output, server), "") << engine.output;
  if (c.clamd) {
    EXPECT_TRUE(Holds(LineWith(engine.output, "server " + ClamdServer() + ":"), "ClamAV")) << engine.output;
  }
  RecordProperty("output", engine.output);
}

// One answering server is enough for exit code 0, even behind a dead one; with two dead servers
// and no clamd the code must be non-zero.
INSTANTIATE_TEST_SUITE_P(Servers, EngineReport,
                         ::testing::Values(EngineCase{"Clamd", 0, true, 1},
                                           EngineCase{"DeadThenClamd", 1, true, 1},
                                           EngineCase{"OnlyDead", 2, false, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// A scanner copy that had clamd loses its mdl32cli.ini: no engine, never the demo one.
TEST_F(ClamdTools, EngineReportWithoutIniSaysNoEngineIsSetUp) {
  WriteIni(ClamdIni(ClamdServer()));
  RemoveIni();
  const Outcome engine = Scanner("--engine");
  EXPECT_EQ(engine.exitCode, 2u) << engine.output;
  const std::string line = LineWith(engine.output, "Could not use mdl32cli.ini: ");
  EXPECT_EQ(line.rfind("Could not use mdl32cli.ini: there is no " + scanner_ + "\\mdl32cli.ini, so no engine is set up: ", 0), 0u)
      << engine.output;
  // 14 is the length of " [no-settings]": a space, two brackets and 11 characters. The kind must
  // therefore be the very end of the line.
  EXPECT_EQ(line.substr(line.size() - 14), " [no-settings]") << engine.output;
  // No line may name an engine at all, which is how the test shows that none was chosen in place
  // of the missing settings.
  EXPECT_EQ(LineWith(engine.output, "engine: "), "") << engine.output;
}

// A settings file given to doctor is read by the scanner's own rules: one
// that cannot be used is a problem naming it; one in UTF-16 is read as the
// live one would be. Servers given that cannot be parsed are named too.
TEST_F(ClamdTools, GivenSettingsAreReadByTheScannersRules) {
  WriteIni(ClamdIni(ClamdServer(), "max_size = 1M\r\n"));
  const std::string good = ClamdIni(ClamdServer(), "max_size = 1M\r\n");
  std::string utf16 = "\xff\xfe";
  for (char c : good) utf16 += std::string(1, c) + '\0';
  const struct {
    const char* name;
    std::string bytes;  // of trial.ini; none: missing
    std::string given;
    DWORD exitCode;
    std::string line;  // a part of one of doctor's lines
  } cases[] = {
      {"Missing", "", "--config-file trial.ini", 1,
       "problem: the scanner says: Could not use the settings file " + Path("trial.ini") +
           " (--config-file): there is no such file -> correct the settings the line names"},
      {"UnknownKey", "[engine]\r\nkind = clamd\r\nserver = " + ClamdServer() + "\r\n", "--config-file=trial.ini", 1,
       "(--config-file): line 3: unknown key 'server'"},
      {"TooLarge", "[engine]\r\n" + std::string(70 * 1024, ';'), "--config-file trial.ini", 1,
       "problem: the scanner says: Could not use the settings file " + Path("trial.ini")},
      {"Utf16", utf16, "--config-file trial.ini", 0, "ok: the scanner says: server " + ClamdServer() + ": ClamAV"},
      {"BadServers", "", "--servers 127.0.0.1:99999", 1,
       "problem: the scanner says: Could not use the servers given with --servers: "},
      {"ServersInPlaceOfTheLiveOnes", "", "--servers " + std::string("127.0.0.1:1"), 1,
       "problem: the scanner says: Could not reach clamd at 127.0.0.1:1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DeleteFileA(Path("trial.ini").c_str());
    if (!c.bytes.empty()) WriteFileBytes(Path("trial.ini"), c.bytes);
    const Outcome doctor = Host(std::string("doctor ") + c.given);
    EXPECT_EQ(doctor.exitCode, c.exitCode) << doctor.output;
    EXPECT_TRUE(Holds(doctor.output, c.line)) << doctor.output;
  }
}

// The settings choose clamd but list no servers. The scanner must fail with a message that names
// the settings file; the exact exit code is left open.
TEST_F(ClamdTools, EngineReportOfABrokenIniIsAnError) {
  WriteIni("[engine]\nkind = clamd\n");
  const Outcome engine = Scanner("--engine");
  EXPECT_NE(engine.exitCode, 0u) << engine.output;
  EXPECT_TRUE(Holds(engine.output, "mdl32cli.ini")) << engine.output;
}

// --- hxphost doctor ----------------------------------------------------------

TEST_F(ClamdTools, DoctorShowsTheEngineLines) {
  // The dead server stands first in the list, so the live one's "ok: " line shows that the doctor
  // reports on servers behind one that failed.
  const std::string dead = Server(FreePort());
  WriteIni(ClamdIni(dead + "," + ClamdServer()));
  const Outcome doctor = Host("doctor");
  const std::string server = LineWith(doctor.output, "server " + ClamdServer() + ":");
  EXPECT_EQ(server.rfind("ok: ", 0), 0u) << doctor.output;
  EXPECT_TRUE(Holds(server, "ClamAV")) << doctor.output;
  EXPECT_NE(LineWith(doctor.output, dead), "") << doctor.output;
}

TEST_F(ClamdTools, DoctorFindsAProblemWhenNoServerAnswers) {
  const std::string dead = Server(FreePort());
  WriteIni(ClamdIni(dead));
  const Outcome doctor = Host("doctor");
  EXPECT_EQ(doctor.exitCode, 1u) << doctor.output;
  EXPECT_EQ(LineWith(doctor.output, "Could not reach clamd at " + dead).rfind("problem: ", 0), 0u) << doctor.output;
  EXPECT_EQ(Lines(doctor.output).back().rfind("verdict: 1 problem, ", 0), 0u) << doctor.output;
  EXPECT_TRUE(Holds(Lines(doctor.output).back(), ": this set-up does not protect: checks give no verdict"))
      << doctor.output;
}

// Each way a server can fail has its kind on the scanner's line, and the
// doctor's remedy comes from that kind: a server that takes the connection
// but never answers is not one that refuses it.
struct ServerFault {
  const char* name;
  int fault;  // a Fault, or -1: nothing listens
  const char* reply;
  const char* kind;
  const char* remedy;
};
void PrintTo(const ServerFault& c, std::ostream* out) { *out << c.name; }

class DoctorRemedy : public ClamdTest, public ::testing::WithParamInterface<ServerFault> {};

TEST_P(DoctorRemedy, ComesFromTheKindOfTheProblem) {
  const ServerFault& c = GetParam();
  // A fresh server for each run: a fake one serves one connection at a time.
  std::unique_ptr<FakeServer> server;
  // Each call starts from a new server and port and rewrites the settings, so the caller must use
  // the address returned last; the earlier one no longer matches the ini file.
  const auto serve = [&] {
    // Destroys the old server before the next is built. With the assignment alone, the new one
    // would be constructed while the old still existed.
    server.reset();
    // A fault of -1 leaves the pointer null, and the address below then gets a free port with no
    // server started on it. The length strlen + 1 keeps the reply's closing zero byte: "hello" is
    // sent as 6 bytes.
    if (c.fault >= 0)
      server = std::make_unique<FakeServer>(static_cast<Fault>(c.fault), std::string(c.reply, strlen(c.reply) + 1));
    const std::string address = Server(server ? server->port() : FreePort());
    WriteIni(ClamdIni(address, "", 2));
    return address;
  };
  std::string address = serve();
  const Outcome engine = Scanner("--engine");
  const std::string line = LineWith(engine.output, "Could not reach clamd at " + address + ": ");
  EXPECT_EQ(line.rfind("Could not reach clamd at " + address + ": ", 0), 0u) << engine.output;
  // The 3 counts the space and the two brackets: for "refused" the last 7 + 3 = 10 characters must
  // be " [refused]".
  EXPECT_EQ(line.substr(line.size() - strlen(c.kind) - 3), std::string(" [") + c.kind + "]") << engine.output;

  // Must come before the doctor runs and before the next search text is built, since both rely on
  // the new address.
  address = serve();
  const Outcome doctor = Host("doctor");
  const std::string problem = LineWith(doctor.output, "problem: the scanner says: Could not reach clamd at " + address);
  EXPECT_EQ(problem.rfind("problem: the scanner says: Could not reach clamd at " + address, 0), 0u) << doctor.output;
  EXPECT_FALSE(Holds(problem, "] -> ")) << problem;  // the kind word is not shown twice
  // The arrow is part of the search text, so the remedy must follow it directly.
  EXPECT_TRUE(Holds(problem, std::string(" -> ") + c.remedy)) << problem;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, DoctorRemedy,
    ::testing::Values(
        ServerFault{"NothingListens", -1, "", "refused", "nothing listens there: start clamd"},
        ServerFault{"NeverAnswers", static_cast<int>(Fault::kSilent), "", "timeout",
                    "clamd took the connection but did not answer: it may still be loading its database"},
        ServerFault{"ClosesAtOnce", static_cast<int>(Fault::kCloseAtOnce), "", "closed",
                    "something there took the connection and closed it unanswered"},
        ServerFault{"AnswersNonsense", static_cast<int>(Fault::kReplyEarly), "hello", "not-clamd",
                    "what listens there is not clamd"}),
    [](const auto& info) { return std::string(info.param.name); });

// doctor weighs each server's StreamMaxLength against max_size by the start
// of a stream that declares max_size bytes: the private clamd's 1M passes a
// max_size of 1M and is named, with the first line to change, for 1025K.
TEST_F(ClamdTools, DoctorWeighsStreamMaxLengthAgainstMaxSize) {
  const struct {
    const char* maxSize;
    const char* bytes;
    DWORD exitCode;
  } cases[] = {{"1M", "1048576", 0}, {"1025K", "1049600", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.maxSize);
    WriteIni(ClamdIni(ClamdServer(), std::string("max_size = ") + c.maxSize + "\r\n"));
    const Outcome doctor = Host("doctor");
    EXPECT_EQ(doctor.exitCode, c.exitCode) << doctor.output;
    EXPECT_TRUE(Holds(doctor.output, std::string("note: max_size is ") + c.bytes +
                                         " bytes: it must not exceed StreamMaxLength in each server's clamd.conf"))
        << doctor.output;
    const std::string passed = "ok: the scanner says: clamd at " + ClamdServer() + " takes a stream of max_size, " +
                               c.bytes + " bytes: its StreamMaxLength is no lower";
    const std::string named = "problem: the scanner says: Could not rely on clamd at " + ClamdServer() +
                              ": its StreamMaxLength is below max_size (" + c.bytes + " bytes)";
    EXPECT_EQ(Holds(doctor.output, passed), c.exitCode == 0) << doctor.output;
    EXPECT_EQ(Holds(doctor.output, named), c.exitCode != 0) << doctor.output;
    if (c.exitCode != 0) {
      EXPECT_TRUE(Holds(LineWith(doctor.output, named), "-> set StreamMaxLength in its clamd.conf to at least "
                                                        "max_size of mdl32cli.ini"))
          << doctor.output;
      EXPECT_TRUE(Holds(LineWith(doctor.output, named), "change the first StreamMaxLength line")) << doctor.output;
    }
  }
}

// As many servers as the settings take, all proved at once, the last one
// refused: every server has its own line in every run (no failure of one
// connection spills into another's, no run ends early), and doctor names the
// refused one at the end of the list. Several runs, since a fault between
// threads shows only now and then.
TEST_F(ClamdTools, EngineReportOfTheLongestListNamesEveryServer) {
  constexpr int kRuns = 3, kServers = 64;  // mdl32cli's kMaxServers
  for (int run = 0; run <= kRuns; ++run) {
    std::vector<std::unique_ptr<FakeServer>> servers;
    std::string list;
    for (int i = 0; i + 1 < kServers; ++i) {
      servers.push_back(std::make_unique<FakeServer>(Fault::kAnswerCommand, std::string("ClamAV 1.4.6", 13), 30000));
      list += Server(servers.back()->port()) + ",";
    }
    // Taken while the others hold theirs, so that it is none of them.
    const std::string dead = Server(FreePort());
    WriteIni(ClamdIni(list + dead));
    if (run == kRuns) {  // the last round through doctor
      const Outcome doctor = Host("doctor");
      EXPECT_EQ(doctor.exitCode, 1u) << doctor.output;
      EXPECT_EQ(LineWith(doctor.output, "Could not reach clamd at " + dead).rfind("problem: ", 0), 0u)
          << doctor.output;
      break;
    }
    const Outcome engine = Scanner("--engine");
    EXPECT_EQ(engine.exitCode, 0u) << engine.output;
    EXPECT_FALSE(Holds(engine.output, "error 10038")) << engine.output;
    EXPECT_FALSE(Holds(engine.output, "Could not rely on")) << engine.output;
    for (const auto& server : servers) {
      const std::string address = Server(server->port());
      EXPECT_EQ(LineWith(engine.output, "server " + address + ": ").rfind("server " + address + ": ClamAV", 0), 0u)
          << "run " << run << ": " << engine.output;
      EXPECT_NE(LineWith(engine.output, "state of " + address + ": up"), "") << engine.output;
    }
    EXPECT_TRUE(Holds(LineWith(engine.output, "Could not reach clamd at " + dead), "[refused]")) << engine.output;
  }
}

// A server that answers a stream only after doctor's time for the proofs,
// but within scan_timeout, is slow: not one that does not scan.
TEST_F(ClamdTools, ASlowServerIsSlowNotBroken) {
  FakeServer slow(Fault::kVersionThenSlow, std::string("ClamAV 1.4.6", 13), 60000);
  WriteIni(ClamdIni(Server(slow.port()), "", 120));
  const Outcome doctor = Host("doctor");
  EXPECT_EQ(doctor.exitCode, 1u) << doctor.output;
  const std::string line = LineWith(doctor.output, "gives no verdict for the test text");
  EXPECT_EQ(line.rfind("problem: ", 0), 0u) << doctor.output;
  EXPECT_TRUE(Holds(line, "it is slow, not known to be broken")) << line;
  EXPECT_TRUE(Holds(line, "-> clamd answers, but not within the time doctor gives a proof")) << line;
  EXPECT_FALSE(Holds(doctor.output, "TemporaryDirectory")) << doctor.output;
}

// clamd's own limit is not known to the scanner: the doctor says what max_size is.
TEST_F(ClamdTools, DoctorNotesMaxSize) {
  WriteIni(ClamdIni(ClamdServer(), "max_size = 1M\r\n"));  // the private clamd's StreamMaxLength
  const Outcome doctor = Host("doctor");
  EXPECT_TRUE(Holds(doctor.output, "note: max_size is 1048576 bytes: it must not exceed StreamMaxLength in each "
                                   "server's clamd.conf")) << doctor.output;
  EXPECT_EQ(doctor.exitCode, 0u) << doctor.output;
  // The last line is the verdict, which counts the notes above it.
  const std::vector<std::string> lines = Lines(doctor.output);
  size_t notes = 0;
  for (const std::string& line : lines) notes += line.rfind("note: ", 0) == 0;
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "verdict: no problems, " + std::to_string(notes) + (notes == 1 ? " note" : " notes") +
                              ": this set-up protects")
      << doctor.output;
}

// The demo engine set where clamd was: doctor's one problem, and its exit status.
TEST_F(ClamdTools, DoctorWithTheBuiltinEngine) {
  WriteIni(kDemoEngineSettings);
  const Outcome doctor = Host("doctor");
  EXPECT_EQ(doctor.exitCode, 1u) << doctor.output;
  std::vector<std::string> problems;
  for (const std::string& line : Lines(doctor.output))
    if (line.rfind("problem: ", 0) == 0) problems.push_back(line);
  EXPECT_EQ(problems, std::vector<std::string>{
            "problem: the scanner says: Could not find real viruses: kind = builtin in mdl32cli.ini sets the demo "
            "engine, which knows only the test file and signatures.txt and protects nothing -> for real checks set "
            "kind = clamd and servers = HOST:PORT (your clamd servers) in mdl32cli.ini (see mdl32cli.ini.example); "
            "keep kind = builtin only to try the product out"})
      << doctor.output;
  const std::string last = Lines(doctor.output).back();
  EXPECT_EQ(last.rfind("verdict: 1 problem, ", 0), 0u) << doctor.output;
  EXPECT_TRUE(Holds(last, ": this set-up does not protect: checks give verdicts that protect nothing (fix the "
                          "problems above)"))
      << doctor.output;
}

}  // namespace
}  // namespace tirvex::clamd_test
