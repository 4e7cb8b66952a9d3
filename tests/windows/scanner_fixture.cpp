/*
 * Runs each test against the scripted test scanner and turns the log that scanner leaves into
 * Start records. SetUp registers the scanner folder and lists the temporary answer files, and
 * TearDown lists them again and compares the two. The script and the log both live in the working
 * folder of the test.
 */
#include "tests/windows/scanner_fixture.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "common/win32/unique_any.h"

namespace tirvex::testing {
namespace {

// A lone "-" stands for an empty field, which whitespace-separated reading would otherwise skip.
// "4142" gives "AB"; an odd last digit is dropped, and std::stoi throws on a pair that does not
// start with a hex digit.
std::string FromHex(const std::string& hex) {
  std::string bytes;
  if (hex == "-") return bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

}  // namespace

std::string TestScannerFolder() { return ExeFolder() + "\\testscanner"; }

std::vector<std::string> StrayAnswerFiles() {
  char folder[MAX_PATH + 1];
  GetTempPathA(sizeof folder, folder);
  std::vector<std::string> stray;
  WIN32_FIND_DATAA found;
  const win32::UniqueFindHandle search(FindFirstFileA((std::string(folder) + "tvx*.tmp").c_str(), &found));
  if (!search) return stray;
  do stray.push_back(found.cFileName);
  while (FindNextFileA(search.get(), &found));
  return stray;
}

void ScriptedScannerTest::SetUp() {
  WorkFolderTest::SetUp();
  // A fatal failure in the base SetUp only returns from that function, so it has to be asked for
  // here.
  if (HasFatalFailure()) return;
  SetInstallFolder(TestScannerFolder());
  strayBefore_ = StrayAnswerFiles();  // what earlier runs of other programs left
}

void ScriptedScannerTest::TearDown() {
  EXPECT_FALSE(FileExists(work_ + "\\temp.file")) << "an answer file in the working directory";
  // Whole lists are compared, so a file that vanished since SetUp fails this too.
  EXPECT_EQ(StrayAnswerFiles(), strayBefore_) << "an answer file was left behind";
  WorkFolderTest::TearDown();
}

void ScriptedScannerTest::Script(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  WriteFileBytes(work_ + "\\scanner-script.txt", text);
}

std::vector<Start> ScriptedScannerTest::Starts() const {
  std::vector<Start> starts;
  std::ifstream log(work_ + "\\starts.log");
  for (std::string line; std::getline(log, line);) {
    std::istringstream fields(line);
    std::string commandLine, input;
    Start start;
    fields >> commandLine >> input >> start.outputNull >> start.errorNull >> start.overlapped >>
        start.processId;
    start.commandLine = FromHex(commandLine);
    start.input = FromHex(input);
    starts.push_back(start);
  }
  return starts;
}

}  // namespace tirvex::testing
