// Several clamd servers as one farm: checks spread over them, a dead server
// remembered across checks, a busy server asked again, and the age of each
// server's signatures. Private clamds only (the clamd and clamd_farm
// fixtures), each logging its clean streams so that a test can count them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/win32/unique_any.h"
#include "engines/builtin/test_file.h"
#include "tests/clamd/clamd_fixture.h"
#include "tests/clamd/fake_server.h"

namespace tirvex::clamd_test {
namespace {

bool Holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Clean streams a clamd has logged so far (LogClean yes).
int CleanStreams(const std::string& name) {
  std::ifstream log(ClamdFolder(name) + "/clamd.log");
  int count = 0;
  for (std::string line; std::getline(log, line);)
    if (Holds(line, "instream(") && Holds(line, ": OK")) ++count;
  return count;
}

double Seconds() { return static_cast<double>(GetTickCount64()) / 1000.0; }

enum class Seen { kClean, kVirus, kNone };

Seen Verdict(const std::string& report) {
  if (Holds(report, ">>> Virus ")) return Seen::kVirus;
  if (Holds(report, "Could not")) return Seen::kNone;
  return Holds(report, "swept in") ? Seen::kClean : Seen::kNone;
}

// The user's own folder for the servers' state.
std::string StateFolder() {
  char local[MAX_PATH];
  const DWORD length = GetEnvironmentVariableA("LOCALAPPDATA", local, MAX_PATH);
  return length > 0 && length < MAX_PATH ? std::string(local, length) + "\\Tirvex\\" : std::string();
}

// The newest mdl32cli-clamd-*.state of the state's folder: the one a check
// that just failed on a server has written.
std::string NewestStateFile() {
  const std::string folder = StateFolder();
  std::string state;
  WIN32_FIND_DATAA found;
  const win32::UniqueFindHandle find(FindFirstFileA((folder + "mdl32cli-clamd-*.state").c_str(), &found));
  if (!find) return state;
  FILETIME newest = {};
  do {
    if (CompareFileTime(&found.ftLastWriteTime, &newest) > 0) {
      newest = found.ftLastWriteTime;
      state = folder + found.cFileName;
    }
  } while (FindNextFileA(find.get(), &found));
  return state;
}

class ClamdFarm : public ClamdTest {
 protected:
  void SetUp() override {
    ClamdTest::SetUp();
    for (const char* name : {"clamd-farm-b", "clamd-farm-c", "clamd-busy"})
      ASSERT_FALSE(FarmServer(name).empty()) << name << " is not running; run under ctest (clamd_farm fixture)";
  }

  // `hosts` scanners at once, each checking one of `files` in turn.
  std::vector<Seen> Burst(const std::vector<std::string>& files, int hosts) const {
    std::vector<win32::UniqueProcessInformation> running(static_cast<size_t>(hosts));
    for (int i = 0; i < hosts; ++i) {
      std::string commandLine = "mdl32cli.exe -p=burst-" + std::to_string(i) + ".log \"" +
                                files[static_cast<size_t>(i) % files.size()] + "\"";
      STARTUPINFOA startup = {};
      startup.cb = sizeof startup;
      EXPECT_TRUE(CreateProcessA((scanner_ + "\\mdl32cli.exe").c_str(), commandLine.data(), nullptr, nullptr,
                                 FALSE, CREATE_NO_WINDOW, nullptr, work_.c_str(), &startup,
                                 running[static_cast<size_t>(i)].put()));
    }
    std::vector<Seen> seen;
    for (int i = 0; i < hosts; ++i) {
      WaitForSingleObject(running[static_cast<size_t>(i)].process(), 60000);
      seen.push_back(Verdict(ReadFileBytes(Path("burst-" + std::to_string(i) + ".log"))));
    }
    return seen;
  }
};

// --- Spreading ---------------------------------------------------------------

TEST_F(ClamdFarm, RandomOrderSpreadsTheChecksOverEveryServer) {
  const char* names[] = {"clamd", "clamd-farm-b", "clamd-farm-c"};
  WriteIni(ClamdIni(ClamdServer() + "," + FarmServer("clamd-farm-b") + "," + FarmServer("clamd-farm-c"),
                    "order = random\r\n"));
  WriteFileBytes(Path("clean.txt"), "Plain text.\r\n");
  int before[3];
  for (int i = 0; i < 3; ++i) before[i] = CleanStreams(names[i]);
  constexpr int kChecks = 300;
  int clean = 0;
  for (int i = 0; i < kChecks; ++i)
    clean += Verdict((Scanner("-p=tirvex.log \"" + Path("clean.txt") + "\""), Report())) == Seen::kClean;
  EXPECT_EQ(clean, kChecks);
  std::string shares;
  for (int i = 0; i < 3; ++i) {
    const int took = CleanStreams(names[i]) - before[i];
    shares += std::string(names[i]) + " " + std::to_string(took) + "; ";
    EXPECT_GE(took, kChecks * 25 / 100) << names[i];
    EXPECT_LE(took, kChecks * 42 / 100) << names[i];
  }
  std::printf("checks per server over %d: %s\n", kChecks, shares.c_str());
  RecordProperty("shares", shares);
}

// --- A dead server remembered -------------------------------------------------

TEST_F(ClamdFarm, ADeadServerIsTriedLastUntilRetryAfterHasPassed) {
  const HangingServer dead;
  const std::string deadServer = Server(dead.port());
  // retry_after outlasts the 20 checks and the engine report on a loaded machine.
  WriteIni(ClamdIni(deadServer + "," + ClamdServer(), "retry_after = 15\r\n"));  // connect_timeout = 2
  WriteFileBytes(Path("clean.txt"), "Plain text.\r\n");
  const auto timedCheck = [&] {
    const double start = Seconds();
    EXPECT_EQ(Check(Path("clean.txt")), RESULT_OK) << Report();
    return Seconds() - start;
  };
  const double firstStart = Seconds();
  EXPECT_GE(timedCheck(), 1.9) << "the first check did not wait for the dead server";
  for (int i = 1; i < 20; ++i) EXPECT_LT(timedCheck(), 1.5) << "check " << i + 1 << " waited for the dead server";

  const Outcome engine = Scanner("--engine");
  EXPECT_TRUE(Holds(engine.output, "state of " + deadServer + ": tried last until ")) << engine.output;
  EXPECT_TRUE(Holds(engine.output, ", because no connection within 2 s")) << engine.output;
  EXPECT_TRUE(Holds(engine.output, "state of " + ClamdServer() + ": up")) << engine.output;
  const Outcome doctor = Host("doctor");
  EXPECT_TRUE(Holds(doctor.output, "note: clamd at " + deadServer + ": tried last until ")) << doctor.output;

  while (Seconds() < firstStart + 15 + 2.5) Sleep(200);
  EXPECT_GE(timedCheck(), 1.9) << "the dead server was not tried first again after retry_after";
  EXPECT_LT(timedCheck(), 1.5);
}

// clamd's lines that say it refused a stream for its StreamMaxLength.
int SizeRefusals(const std::string& name) {
  std::ifstream log(ClamdFolder(name) + "/clamd.log");
  int count = 0;
  for (std::string line; std::getline(log, line);) count += Holds(line, "INSTREAM: Size limit reached");
  return count;
}

// The private clamd's StreamMaxLength is 1M: a whole "INSTREAM size limit
// exceeded. ERROR" is its failure, and the next server finds the text at the
// end of a 3 MiB file. The refusal is remembered for files that large only:
// a small file still goes to it first, the next large one does not.
TEST_F(ClamdFarm, ASizeRefusalFailsOverAndOrdersOnlyLargeFiles) {
  const std::string small = ClamdServer(), sound = FarmServer("clamd-farm-b");
  // A third server, never reached, makes the list (and its state file) this test's own.
  WriteIni(ClamdIni(small + "," + sound + "," + Server(FreePort())));
  const std::string large = Path("large.bin");
  WriteFileBytes(large, std::string(3 << 20, 'a') + mdl32cli::TestFileText());
  const int refusedBefore = SizeRefusals("clamd");
  EXPECT_EQ(Check(large), RESULT_VIRUS) << Report();
  EXPECT_TRUE(Holds(Report(), ">>> Virus 'Tirvex.Test.Text")) << Report();
  EXPECT_EQ(SizeRefusals("clamd"), refusedBefore + 1);
  const std::string state = ReadFileBytes(NewestStateFile());
  EXPECT_TRUE(Holds(state, "mdl32cli clamd state 2\n")) << state;
  EXPECT_TRUE(Holds(state, "\nrefused 0 ")) << state;
  EXPECT_TRUE(Holds(state, " " + std::to_string(ReadFileBytes(large).size()) + "\n")) << state;
  EXPECT_FALSE(Holds(state, "\nmark 0 ")) << "a size refusal took the server out for every file: " << state;

  WriteFileBytes(Path("clean.txt"), "Plain text.\r\n");
  const int cleanBefore = CleanStreams("clamd");
  EXPECT_EQ(Check(Path("clean.txt")), RESULT_OK) << Report();
  EXPECT_EQ(CleanStreams("clamd"), cleanBefore + 1) << "a small file did not go to the first server";
  EXPECT_EQ(Check(large), RESULT_VIRUS) << Report();
  EXPECT_EQ(SizeRefusals("clamd"), refusedBefore + 1) << "the next large file went to the refusing server first";

  // doctor, asked of the two by their addresses, names the one below max_size.
  const Outcome doctor = Host("doctor --servers " + small + "," + sound);
  EXPECT_EQ(doctor.exitCode, 1u) << doctor.output;
  EXPECT_TRUE(Holds(doctor.output, "problem: the scanner says: Could not rely on clamd at " + small +
                                       ": its StreamMaxLength is below max_size (26214400 bytes)"))
      << doctor.output;
  EXPECT_FALSE(Holds(doctor.output, "Could not rely on clamd at " + sound)) << doctor.output;
}

// A state file that makes no sense changes nothing: every server is up, and
// the next failure replaces it. The file is found by its place: the newest
// mdl32cli-clamd-*.state of the state's folder after a failure.
TEST_F(ClamdFarm, ADamagedStateFileIsIgnoredAndRewritten) {
  const int free = FreePort();
  WriteIni(ClamdIni(Server(free) + "," + ClamdServer(), "retry_after = 60\r\n"));
  WriteFileBytes(Path("eicar.com"), mdl32cli::TestFileText());
  ASSERT_EQ(Check(Path("eicar.com")), RESULT_VIRUS) << Report();
  const std::string state = NewestStateFile();
  ASSERT_TRUE(Holds(ReadFileBytes(state), "list " + Server(free) + "," + ClamdServer() + "\nmark 0 "))
      << ReadFileBytes(state);
  EXPECT_EQ(state.rfind(StateFolder(), 0), 0u) << state;
  // The name it had in the temporary folder (from %USERNAME% and the list),
  // planted as a link to another file: that file is never touched.
  const std::string list = "list " + Server(free) + "," + ClamdServer();
  char user[256] = "", temporary[MAX_PATH] = "";
  GetEnvironmentVariableA("USERNAME", user, sizeof user);
  GetTempPathA(MAX_PATH, temporary);
  uint64_t hash = 14695981039346656037ull;
  for (char c : std::string(user) + '\n' + list.substr(5)) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  char oldName[64];
  std::snprintf(oldName, sizeof oldName, "mdl32cli-clamd-%016llx.state", static_cast<unsigned long long>(hash));
  WriteFileBytes(Path("precious.txt"), "precious");
  const std::string planted = std::string(temporary) + oldName;
  DeleteFileA(planted.c_str());
  ASSERT_TRUE(CreateHardLinkA(planted.c_str(), Path("precious.txt").c_str(), nullptr)) << planted;
  for (const std::string& damaged : {std::string("\x01\x02garbage", 9), std::string(20000, 'x'),
                                    std::string("mdl32cli clamd state 1\nlist other:1\nmark 0 99999999999 x\n")}) {
    WriteFileBytes(state, damaged);
    EXPECT_EQ(Check(Path("eicar.com")), RESULT_VIRUS) << Report();
    EXPECT_TRUE(Holds(ReadFileBytes(state), "\nmark 0 ")) << "not rewritten after " << damaged.substr(0, 20);
  }
  EXPECT_EQ(ReadFileBytes(Path("precious.txt")), "precious");
  EXPECT_EQ(ReadFileBytes(planted), "precious");
  DeleteFileA(planted.c_str());
}

// Something else than a plain file under the state's name (here a folder)
// is never read; the state goes under another name, so a dead server costs
// one connect_timeout, not one per check, and doctor names the path.
TEST_F(ClamdFarm, AFolderWhereTheStateGoesCostsOneTimeoutAndIsAProblem) {
  const HangingServer dead;
  const std::string deadServer = Server(dead.port());
  WriteIni(ClamdIni(deadServer + "," + ClamdServer(), "retry_after = 60\r\n"));  // connect_timeout = 2
  WriteFileBytes(Path("clean.txt"), "Plain text.\r\n");
  ASSERT_EQ(Check(Path("clean.txt")), RESULT_OK) << Report();
  const std::string state = NewestStateFile();
  ASSERT_TRUE(Holds(ReadFileBytes(state), "list " + deadServer + ",")) << state;
  ASSERT_TRUE(DeleteFileA(state.c_str()));
  ASSERT_TRUE(CreateDirectoryA(state.c_str(), nullptr));

  constexpr int kChecks = 6;
  int slow = 0;
  const double start = Seconds();
  for (int i = 0; i < kChecks; ++i) {
    const double checkStart = Seconds();
    EXPECT_EQ(Check(Path("clean.txt")), RESULT_OK) << Report();
    slow += Seconds() - checkStart >= 1.9;
  }
  const double total = Seconds() - start;
  EXPECT_LE(slow, 1) << "checks that waited for the dead server";
  std::printf("%d checks with a folder at the state's name: %.1f s\n", kChecks, total);
  RecordProperty("six_checks_seconds", std::to_string(total));

  const Outcome engine = Scanner("--engine");
  EXPECT_TRUE(
      Holds(engine.output, "Could not keep the servers' state in " + state + ": it is a folder; checks keep it in "))
      << engine.output;
  EXPECT_TRUE(Holds(engine.output, "state of " + deadServer + ": tried last until ")) << engine.output;
  const Outcome doctor = Host("doctor");
  EXPECT_NE(doctor.exitCode, 0u) << doctor.output;
  EXPECT_TRUE(Holds(doctor.output, "problem: the scanner says: Could not keep the servers' state in " + state))
      << doctor.output;
  EXPECT_TRUE(Holds(doctor.output, "remove what stands at that path")) << doctor.output;
  RemoveDirectoryA(state.c_str());
}

// doctor's state lines say what its own run just found: a server that
// failed is not "up", and one that answers again is not "tried last".
TEST_F(ClamdFarm, StateLinesAgreeWithWhatTheEngineReportFound) {
  const int port = FreePort();
  const std::string server = Server(port);
  WriteIni(ClamdIni(server + "," + ClamdServer(), "retry_after = 60\r\n"));
  Outcome doctor = Host("doctor");
  EXPECT_TRUE(Holds(doctor.output, "problem: the scanner says: Could not reach clamd at " + server)) << doctor.output;
  EXPECT_TRUE(Holds(doctor.output, "note: clamd at " + server + ": down just now")) << doctor.output;
  EXPECT_FALSE(Holds(doctor.output, "state of " + server + ": up")) << doctor.output;

  WriteFileBytes(Path("clean.txt"), "Plain text.\r\n");
  ASSERT_EQ(Check(Path("clean.txt")), RESULT_OK) << Report();  // fails on it: tried last from now
  EXPECT_TRUE(Holds(Scanner("--engine").output, "state of " + server + ": tried last until "));
  {  // back, on the same port: up at once, for doctor and for the checks after it
    const FakeServer back(Fault::kAnswerCommand, std::string("ClamAV 1.4.6", 13), 10000, port);
    doctor = Host("doctor");
    EXPECT_TRUE(Holds(doctor.output, "ok: the scanner says: state of " + server + ": up")) << doctor.output;
    EXPECT_FALSE(Holds(doctor.output, "tried last")) << doctor.output;
  }

  WriteIni(ClamdIni(server + "," + ClamdServer(), "retry_after = 0\r\n"));
  doctor = Host("doctor");
  EXPECT_TRUE(Holds(doctor.output, "note: clamd at " + server + ": down just now, and tried by each check in its turn"))
      << doctor.output;
}

// --- A reply that has begun -----------------------------------------------------

// Once a byte of reply has come the attempt is final: a reply cut off, by a
// reset or a close, is no verdict, neither asked again nor taken to B.
TEST_F(ClamdFarm, AReplyCutOffIsFinalAndNeverTakenToTheNextServer) {
  WriteFileBytes(Path("eicar.com"), mdl32cli::TestFileText());
  for (const Fault cut : {Fault::kReplyThenReset, Fault::kReply}) {
    FakeServer a(cut, "stream: Adv.Cut.Reply FOUN");
    FakeServer b(Fault::kReply, std::string("stream: OK", 11));
    WriteIni(ClamdIni(Server(a.port()) + "," + Server(b.port()), "retry_after = 0\r\nretries = 3\r\n", 5));
    EXPECT_EQ(Check(Path("eicar.com")), RESULT_FAILED) << Report();
    EXPECT_TRUE(Holds(Report(), Server(a.port()) + ": ")) << Report();
    EXPECT_TRUE(Holds(Report(), "in the middle of a reply")) << Report();
    EXPECT_EQ(a.connections(), 1) << Report();
    EXPECT_EQ(b.connections(), 0) << Report();
  }
}

// A connect refused before the server listens, as Windows refuses one when a
// server's queue is full, is asked again.
TEST_F(ClamdFarm, ARefusedConnectIsAskedAgain) {
  const int port = FreePort();
  WriteIni(ClamdIni(Server(port), "retry_after = 0\r\nretries = 5\r\n"));
  WriteFileBytes(Path("eicar.com"), mdl32cli::TestFileText());
  std::unique_ptr<FakeServer> late;
  std::thread listen([&] {
    Sleep(400);  // after the scanner's first connect, before its five pauses of at least 100 ms run out
    late = std::make_unique<FakeServer>(Fault::kReply, std::string("stream: Tirvex.Test.Text FOUND", 31), 10000, port);
  });
  const HXP_RESULT result = Check(Path("eicar.com"));
  listen.join();
  EXPECT_EQ(result, RESULT_VIRUS) << Report();
  EXPECT_EQ(late->connections(), 1) << Report();
}

// --- A busy server asked again --------------------------------------------------

// Another attempt only after a reset before any reply: a reply, even a cut
// one, and a deadline that ran out are final for the server.
struct RetryCase {
  const char* name;
  Fault fault;
  const char* reply;
  bool nul;
  const char* retries;
  HXP_RESULT expected;
  int connections;
  bool large = false;  // a file far larger than the sockets' buffers, still being sent when the server cuts it
};
void PrintTo(const RetryCase& c, std::ostream* out) { *out << c.name; }

class Retries : public ClamdTest, public ::testing::WithParamInterface<RetryCase> {};

TEST_P(Retries, FollowAResetBeforeAnyReplyOnly) {
  const RetryCase& c = GetParam();
  FakeServer server(c.fault, std::string(c.reply) + (c.nul ? std::string(1, '\0') : ""));
  WriteFileBytes(Path("eicar.com"), c.large ? NoiseBytes(24 << 20) : mdl32cli::TestFileText());
  WriteIni(ClamdIni(Server(server.port()), std::string("retry_after = 0\r\nretries = ") + c.retries + "\r\n",
                    c.large ? 20 : 2));
  EXPECT_EQ(Check(Path("eicar.com")), c.expected) << Report();
  EXPECT_EQ(server.connections(), c.connections) << Report();
}

INSTANTIATE_TEST_SUITE_P(
    Server, Retries,
    ::testing::Values(
        RetryCase{"ResetThenFound", Fault::kResetFirst, "stream: Tirvex.Test.Text FOUND", true, "1", RESULT_VIRUS, 2},
        RetryCase{"ResetWithoutRetries", Fault::kResetFirst, "stream: Tirvex.Test.Text FOUND", true, "0",
                  RESULT_FAILED, 1},
        RetryCase{"ClosedAtOnceEveryTime", Fault::kCloseAtOnce, "", false, "3", RESULT_FAILED, 4},
        RetryCase{"ResetWhileSending", Fault::kResetFirstMidStream, "stream: Tirvex.Test.Text FOUND", true, "1",
                  RESULT_VIRUS, 2, true},
        RetryCase{"CutReplyThenResetIsFinal", Fault::kReplyThenReset, "stream: Tirvex.Test.Text FOU", false, "3",
                  RESULT_FAILED, 1},
        RetryCase{"ErrorIsFinal", Fault::kReply, "INSTREAM size limit exceeded. ERROR", true, "3", RESULT_FAILED, 1},
        RetryCase{"CutReplyIsFinal", Fault::kReply, "stream: OK", false, "3", RESULT_FAILED, 1},
        RetryCase{"TimeoutIsFinal", Fault::kSilent, "", false, "3", RESULT_FAILED, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ClamdFarm, RetriesGetAVerdictFromABusyServerAndNeverAWrongOne) {
  const std::string busy = FarmServer("clamd-busy");
  std::vector<std::string> files;
  std::vector<Seen> truth;
  for (int i = 0; i < 8; ++i) {
    const std::string path = Path("file-" + std::to_string(i) + (i % 2 ? ".com" : ".bin"));
    WriteFileBytes(path, i % 2 ? mdl32cli::TestFileText() : NoiseBytes(1 << 20));
    files.push_back(path);
    truth.push_back(i % 2 ? Seen::kVirus : Seen::kClean);
  }
  constexpr int kHosts = 32, kRounds = 5;
  std::string figures;
  for (const char* retries : {"0", "1"}) {
    WriteIni(ClamdIni(busy, std::string("retry_after = 0\r\nretries = ") + retries + "\r\n", 60));
    int none = 0, wrong = 0;
    for (int round = 0; round < kRounds; ++round) {
      const std::vector<Seen> seen = Burst(files, kHosts);
      for (size_t i = 0; i < seen.size(); ++i) {
        if (seen[i] == Seen::kNone) ++none;
        else if (seen[i] != truth[i % files.size()]) ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0) << "retries = " << retries;
    figures += std::string("retries = ") + retries + ": " + std::to_string(none) + " of " +
               std::to_string(kHosts * kRounds) + " without verdict; ";
  }
  std::printf("small-queue clamd, %d hosts at once: %s\n", kHosts, figures.c_str());
  RecordProperty("no_verdict", figures);
}

// --- The age of the signatures -------------------------------------------------

std::string VersionReply(const std::string& version, long long ageSeconds) {
  const std::time_t when = std::time(nullptr) - static_cast<std::time_t>(ageSeconds);
  char date[64];  // as C's asctime writes it, which clamd uses: "Wed Dec  7 09:31:02 2026"
  std::strftime(date, sizeof date, "%a %b %d %H:%M:%S %Y", std::localtime(&when));
  if (date[8] == '0') date[8] = ' ';
  return "ClamAV 1.4.6/" + version + "/" + date + std::string(1, '\0');
}

TEST_F(ClamdFarm, OldSignaturesAreAProblemAndAMissingDateANote) {
  FakeServer old(Fault::kAnswerCommand, VersionReply("27480", 10 * 86400));
  FakeServer fresh(Fault::kAnswerCommand, VersionReply("27490", 2 * 3600));
  FakeServer undated(Fault::kAnswerCommand, std::string("ClamAV 1.4.6", 13));
  const std::string o = Server(old.port()), f = Server(fresh.port()), u = Server(undated.port());
  WriteIni(ClamdIni(o + "," + f + "," + u));  // max_db_age 3 by default

  const Outcome engine = Scanner("--engine");
  EXPECT_EQ(engine.exitCode, 0u) << engine.output;
  EXPECT_TRUE(Holds(engine.output, "stale: database of " + o + ": version 27480 of ")) << engine.output;
  EXPECT_TRUE(Holds(engine.output, "more than max_db_age (3 days)")) << engine.output;
  EXPECT_TRUE(Holds(engine.output, "\ndatabase of " + f + ": version 27490 of ")) << engine.output;
  EXPECT_TRUE(Holds(engine.output, "0.1 days old")) << engine.output;
  EXPECT_TRUE(Holds(engine.output, "note: server " + u + " gives no database date")) << engine.output;
  EXPECT_TRUE(Holds(engine.output, "differ by more than one day's release (" + o + " 27480, " + f + " 27490)"))
      << engine.output;

  const Outcome doctor = Host("doctor");
  EXPECT_EQ(doctor.exitCode, 1u) << doctor.output;
  EXPECT_TRUE(Holds(doctor.output, "problem: clamd at " + o + " checks with old signatures: version 27480"))
      << doctor.output;
  EXPECT_TRUE(Holds(doctor.output, "freshclam")) << doctor.output;
  EXPECT_TRUE(Holds(doctor.output, "note: server " + u + " gives no database date")) << doctor.output;
  EXPECT_TRUE(Holds(doctor.output, "ok: the scanner says: database of " + f)) << doctor.output;

  // max_db_age = 0: the age is shown, never judged.
  WriteIni(ClamdIni(o, "max_db_age = 0\r\n"));
  const Outcome unjudged = Scanner("--engine");
  EXPECT_TRUE(Holds(unjudged.output, "\ndatabase of " + o + ": version 27480")) << unjudged.output;
  EXPECT_FALSE(Holds(unjudged.output, "stale: ")) << unjudged.output;
}

// A database dated ahead of this machine's clock says by how much: some
// hours are a server in another time zone, more than a day a wrong clock.
TEST_F(ClamdFarm, DatabasesDatedAheadSayByHowMuch) {
  FakeServer east(Fault::kAnswerCommand, VersionReply("27490", -5 * 3600));
  FakeServer wrong(Fault::kAnswerCommand, VersionReply("27491", -400LL * 86400));
  const std::string e = Server(east.port()), w = Server(wrong.port());
  WriteIni(ClamdIni(e + "," + w));

  const Outcome engine = Scanner("--engine");
  EXPECT_TRUE(Holds(engine.output, "\ndatabase of " + e + ": version 27490 of ")) << engine.output;
  EXPECT_TRUE(Holds(engine.output, ", dated 5.0 hours ahead of this machine's clock\r\n")) << engine.output;
  EXPECT_TRUE(Holds(engine.output, "note: database of " + w + ": version 27491 of ")) << engine.output;
  EXPECT_TRUE(Holds(engine.output, ", dated 400.0 days ahead of this machine's clock: the clock of this machine or "
                                   "of the server is wrong")) << engine.output;

  const Outcome doctor = Host("doctor");
  EXPECT_TRUE(Holds(doctor.output, "ok: the scanner says: database of " + e)) << doctor.output;
  EXPECT_TRUE(Holds(doctor.output, "note: database of " + w)) << doctor.output;
}

// --- One budget for the whole run -------------------------------------------------

// A file that changes while a slow server checks it is checked once more
// within what is left of the run's one budget: the scanner ends before the
// plug-in's limit and its report says why.
class ClamdBudget : public ClamdTest {};

TEST_F(ClamdBudget, ASecondCheckKeepsTheRunsBudgetAndTheReportSaysWhy) {
  FakeServer slow(Fault::kReplyLate, std::string("stream: OK", 11), 2 * kLateReplyMs + 30000);
  WriteIni(ClamdIni(Server(slow.port()), "retry_after = 0\r\n", 250));
  const std::string path = Path("growing.txt");
  WriteFileBytes(path, "Plain text.\r\n");
  std::thread writer([&] {
    for (const ULONGLONG giveUp = GetTickCount64() + 60000; slow.connections() == 0 && GetTickCount64() < giveUp;)
      Sleep(50);
    Sleep(1000);  // the file is with the server
    std::ofstream(path, std::ios::app | std::ios::binary) << "More text.\r\n";
  });
  const HXP_RESULT result = Check(path);
  writer.join();
  EXPECT_EQ(result, RESULT_FAILED) << Report();
  const std::string report = Report();
  EXPECT_TRUE(Holds(report, "Could not scan " + path + ": it changed while it was being checked, and checking it "
                            "again gave no verdict: the scanner's 290 s for the whole run ran out")) << report;
  EXPECT_TRUE(Holds(report, " file(s) swept in ")) << report;
  EXPECT_EQ(slow.connections(), 2) << report;
}

}  // namespace
}  // namespace tirvex::clamd_test
