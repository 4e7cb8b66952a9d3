// hxphost doctor makes every clamd server of the list prove that it detects:
// the test text alone, 20 archives deep, and at the end of an archive member
// larger than clamd's default MaxFileSize. Private clamds set up soundly (the
// clamd_farm fixture) and wrongly (the clamd_proofs fixture), and fake servers.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/clamd/clamd_fixture.h"
#include "tests/clamd/fake_server.h"

namespace tirvex::clamd_test {
namespace {

bool Holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::vector<std::string> LinesWith(const std::string& text, const std::string& part) {
  std::vector<std::string> found;
  for (const std::string& line : Lines(text))
    if (Holds(line, part)) found.push_back(line);
  return found;
}

constexpr char kDeep[] = "the test text 20 archives deep";
constexpr char kMember[] = "the test text at the end of a 110 MiB archive member";

// The doctor's three "ok:" lines for a server that passed every proof.
void ExpectProved(const std::string& doctor, const std::string& server, const std::string& name) {
  const std::string says = "ok: the scanner says: clamd at " + server;
  EXPECT_EQ(LinesWith(doctor, says + " finds the test text: " + name).size(), 1u) << doctor;
  EXPECT_EQ(LinesWith(doctor, says + " gives no verdict, never clean, for " + std::string(kDeep) +
                                  ": Heuristics.Limits.Exceeded.MaxRecursion")
                .size(),
            1u)
      << doctor;
  EXPECT_EQ(LinesWith(doctor, says + " gives no verdict, never clean, for " + std::string(kMember) +
                                  ": Heuristics.Limits.Exceeded.MaxScanSize")
                .size(),
            1u)
      << doctor;
  EXPECT_EQ(LinesWith(doctor, "problem: the scanner says: Could not rely on clamd at " + server).size(), 0u)
      << doctor;
}

class DetectionProofs : public ClamdTest {
 protected:
  void SetUp() override {
    ClamdTest::SetUp();
    for (const char* name : {"clamd-farm-b", "clamd-farm-c", "clamd-noalert", "clamd-limits", "clamd-notmp"})
      ASSERT_FALSE(FarmServer(name).empty()) << name << " is not running; run under ctest (clamd_proofs fixture)";
  }
};

// A clamd set up as docs/clamd.conf.excerpt asks passes each proof, and the
// doctor goes on to its trial check.
TEST_F(DetectionProofs, SoundServerPassesEachProof) {
  const std::string server = FarmServer("clamd-farm-b");
  WriteIni(ClamdIni(server));
  const Outcome doctor = Host("doctor");
  EXPECT_EQ(doctor.exitCode, 0u) << doctor.output;
  ExpectProved(doctor.output, server, "Tirvex.Test.Text.UNOFFICIAL");
  EXPECT_TRUE(Holds(doctor.output, "note: clamd passes an archive member larger than its MaxFileSize as clean"))
      << doctor.output;
}

// Each server that cannot be relied on is named, by a problem of its own for
// each proof it fails, whichever place it has in the list, and the sound one
// beside it still proves itself. (A clamd with AlertExceedsMax no also
// passes the oversized member; that line is the limits case's.)
struct BrokenCase {
  const char* name;
  const char* clamd;  // the private clamd's folder
  const char* line;   // what the scanner says of it, after "Could not rely on clamd at S: "
  const char* kind;
  const char* remedy;
};
void PrintTo(const BrokenCase& c, std::ostream* out) { *out << c.name; }

class BrokenServer : public DetectionProofs, public ::testing::WithParamInterface<BrokenCase> {};

TEST_P(BrokenServer, IsAProblemNamedByTheDoctor) {
  const BrokenCase& c = GetParam();
  const std::string good = FarmServer("clamd-farm-b"), broken = FarmServer(c.clamd);
  for (const std::string& servers : {good + "," + broken, broken + "," + good}) {
    WriteIni(ClamdIni(servers));
    const Outcome engine = Scanner("--engine");
    EXPECT_EQ(engine.exitCode, 2u) << engine.output;
    const std::string failed = "Could not rely on clamd at " + broken + ": " + c.line;
    EXPECT_EQ(LinesWith(engine.output, failed + " [" + c.kind + "]").size(), 1u) << engine.output;

    const Outcome doctor = Host("doctor");
    EXPECT_EQ(doctor.exitCode, 1u) << doctor.output;
    const std::vector<std::string> problem = LinesWith(doctor.output, "problem: the scanner says: " + failed);
    ASSERT_EQ(problem.size(), 1u) << doctor.output;
    const size_t remedy = problem[0].find(" -> ");
    ASSERT_NE(remedy, std::string::npos) << problem[0];
    EXPECT_TRUE(Holds(problem[0].substr(remedy), c.remedy)) << problem[0];
    ExpectProved(doctor.output, good, "Tirvex.Test.Text.UNOFFICIAL");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Clamd, BrokenServer,
    ::testing::Values(
        BrokenCase{"TemporaryDirectoryGone", "clamd-notmp",
                   "it answers VERSION but gives no verdict for the test text (the connection was closed without a "
                   "reply)",
                   "no-scan", "its TemporaryDirectory must exist and be writable by clamd"},
        BrokenCase{"AlertExceedsMaxNo", "clamd-noalert",
                   "it answers 'stream: OK' for the test text 20 archives deep", "limits-passed",
                   "set AlertExceedsMax yes in its clamd.conf"},
        BrokenCase{"ClamdsOwnLimits", "clamd-limits",
                   "it answers 'stream: OK' for the test text at the end of a 110 MiB archive member", "member-passed",
                   "In its clamd.conf set MaxScanSize no larger than MaxFileSize"}),
    [](const auto& info) { return std::string(info.param.name); });

// Settings other than the live ones are proved, without touching these: a
// settings file by a relative name of any kind, a server list given before
// or after the command. Each names the server that passes the oversized
// member, leaves out the trial check (which the live settings serve), and
// leaves mdl32cli.ini byte for byte as it was.
TEST_F(DetectionProofs, GivenSettingsAreProvedAndTheLiveOnesStayAsTheyAre) {
  const std::string good = FarmServer("clamd-farm-b"), broken = FarmServer("clamd-limits");
  const std::string live = ClamdIni(good) + "; the live settings\r\n";
  WriteIni(live);
  ASSERT_TRUE(CreateDirectoryA(Path("new settings").c_str(), nullptr));
  WriteFileBytes(Path("new settings\\trial.cfg"), ClamdIni(good + "," + broken));
  const std::string failed = "problem: the scanner says: Could not rely on clamd at " + broken +
                             ": it answers 'stream: OK' for the test text at the end of a 110 MiB archive member";
  const std::string list = good + "," + broken;
  for (const std::string& line : {std::string("doctor --config-file \"new settings\\trial.cfg\""), "doctor --servers " + list,
                                  "--servers=" + list + " doctor"}) {
    SCOPED_TRACE(line);
    const Outcome doctor = Host(line);
    EXPECT_EQ(doctor.exitCode, 1u) << doctor.output;
    EXPECT_EQ(LinesWith(doctor.output, failed).size(), 1u) << doctor.output;
    ExpectProved(doctor.output, good, "Tirvex.Test.Text.UNOFFICIAL");
    EXPECT_EQ(LinesWith(doctor.output, "note: the trial check uses the live settings").size(), 1u) << doctor.output;
    EXPECT_FALSE(Holds(doctor.output, "a trial check of a clean file")) << doctor.output;
    EXPECT_EQ(ReadFileBytes(scanner_ + "\\mdl32cli.ini"), live);
  }
  EXPECT_TRUE(Holds(Host("doctor --config-file \"new settings\\trial.cfg\"").output,
                    "settings tried: " + Path("new settings\\trial.cfg")));
  // The live settings, as they were, pass with their trial check.
  const Outcome doctor = Host("doctor");
  EXPECT_EQ(doctor.exitCode, 0u) << doctor.output;
  EXPECT_TRUE(Holds(doctor.output, "ok: a trial check of a clean file")) << doctor.output;
}

// Eight servers, one of which answers VERSION and then never answers a
// stream: all are asked at once, so the hanging one costs the others
// nothing, and every server has its lines before the doctor's time is up.
TEST_F(DetectionProofs, EveryServerOfAFarmWithAHangingOneGetsItsLines) {
  const std::string version("ClamAV 1.4.6", 13);
  FakeServer hanging(Fault::kVersionThenSilent, version, 90000);
  std::vector<std::unique_ptr<FakeServer>> fakes;
  std::vector<std::string> sound = {FarmServer("clamd-farm-b"), FarmServer("clamd-farm-c"), ClamdServer()};
  while (sound.size() < 7) {
    fakes.push_back(std::make_unique<FakeServer>(Fault::kAnswerCommand, version, 90000));
    sound.push_back(Server(fakes.back()->port()));
  }
  const std::string stuck = Server(hanging.port());
  std::string servers = stuck;
  for (const std::string& server : sound) servers += "," + server;
  WriteIni(ClamdIni(servers, "max_size = 1M\r\n", 120));  // the private clamd's StreamMaxLength

  const Outcome doctor = Host("doctor");
  EXPECT_EQ(doctor.exitCode, 1u) << doctor.output;
  EXPECT_FALSE(Holds(doctor.output, "did not finish")) << doctor.output;
  const std::vector<std::string> problem =
      LinesWith(doctor.output, "problem: the scanner says: Could not rely on clamd at " + stuck + ": ");
  ASSERT_EQ(problem.size(), 1u) << doctor.output;
  EXPECT_TRUE(Holds(problem[0], "gives no verdict for the test text")) << problem[0];
  for (size_t i = 0; i < sound.size(); ++i)
    EXPECT_EQ(LinesWith(doctor.output, "ok: the scanner says: clamd at " + sound[i] + " ").size(), 4u)
        << sound[i] << "\n" << doctor.output;
  RecordProperty("output", doctor.output);
}

}  // namespace
}  // namespace tirvex::clamd_test
