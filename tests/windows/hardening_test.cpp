// Checks under conditions a host meets in the world: other hosts and other
// threads in the same folder, file names that read like options, install
// folders that would start a program from somewhere else, a host's own
// inheritable handles, scanners that leave programs running.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "include/tirvex95.h"
#include "plugin/file_check.h"
#include "bridge/option_line.h"
#include "bridge/scanner_protocol.h"
#include "bridge/win32/run_scanner.h"
#include "common/win32/process_launcher.h"
#include "common/win32/unique_any.h"
#include "tests/support/plugin_under_test.h"
#include "tests/windows/scanner_fixture.h"

namespace tirvex::testing {
namespace {

using win32::UniqueHandle;
using win32::UniqueHkey;
using win32::UniqueProcessInformation;

using HardeningTest = ScriptedPluginTest;

bool ProcessAlive(DWORD id) {
  const UniqueHandle process(OpenProcess(SYNCHRONIZE, FALSE, id));
  return process && WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT;
}

void EndProcess(DWORD id) {
  const UniqueHandle process(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id));
  if (!process) return;
  TerminateProcess(process.get(), 0);
  WaitForSingleObject(process.get(), 5000);
}

// Another thread that keeps switching the current directory between `home`
// and `other` while it lives; home is current again when it is gone.
class DirectorySwitcher {
 public:
  DirectorySwitcher(std::string home, std::string other)
      : home_(std::move(home)), other_(std::move(other)), thread_([this] {
          for (int i = 0; !done_.load(); ++i) {
            SetCurrentDirectoryA(i % 2 == 0 ? other_.c_str() : home_.c_str());
            Sleep(1);
          }
        }) {}
  ~DirectorySwitcher() {
    done_.store(true);
    thread_.join();
    SetCurrentDirectoryA(home_.c_str());
  }
  DirectorySwitcher(const DirectorySwitcher&) = delete;
  DirectorySwitcher& operator=(const DirectorySwitcher&) = delete;

 private:
  const std::string home_, other_;
  std::atomic<bool> done_{false};
  std::thread thread_;  // last: it starts once the rest is there
};

// hxphost.exe checking `files` in `folder`, started into `started` and not
// waited for. With -j 1: the plug-in's calls are hxphost's own, in `folder`,
// not its workers' in folders of their own.
bool StartHost(const std::string& folder, const std::vector<std::string>& files, const std::string& output,
               UniqueProcessInformation& started) {
  std::string commandLine = "hxphost.exe -j 1 check";
  for (const std::string& file : files) commandLine += " " + file;
  SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
  const UniqueHandle out(
      CreateFileA(output.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inheritable, CREATE_ALWAYS, 0, nullptr));
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = out.get();
  startup.hStdError = out.get();
  const std::string host = ExeFolder() + "\\hxphost.exe";
  return CreateProcessA(host.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, folder.c_str(),
                        &startup, started.put());
}

// What hxphost printed: one line per check, and how many of them are wrong
// for the file's name ("virus-..." is infected).
struct HostTally {
  int lines = 0;
  int wrong = 0;
  bool operator==(const HostTally& other) const { return lines == other.lines && wrong == other.wrong; }
};
void PrintTo(const HostTally& t, std::ostream* out) { *out << t.lines << " lines, " << t.wrong << " wrong"; }

HostTally HostVerdicts(const std::string& output) {
  HostTally tally;
  for (size_t at = 0, end; (end = output.find('\n', at)) != std::string::npos; at = end + 1, ++tally.lines) {
    const std::string line = output.substr(at, end - at);
    if (line.rfind("----------- summary", 0) == 0) break;  // its lines come after the files'
    const bool infected = line.rfind("virus-", 0) == 0;
    if (line.find(infected ? "RESULT_VIRUS (1)" : "RESULT_OK (0)") == std::string::npos) ++tally.wrong;
  }
  return tally;
}

TEST_F(HardeningTest, TwoHostsInOneFolderGetTheirOwnVerdicts) {
  Script({"byname"});
  constexpr int kChecks = 30;
  std::vector<std::string> theirs;
  for (int i = 0; i < kChecks; ++i) theirs.push_back(i % 2 == 0 ? "virus-theirs.bin" : "file-theirs.bin");
  UniqueProcessInformation other;
  ASSERT_TRUE(StartHost(work_, theirs, work_ + "\\other-host.txt", other));

  int wrong = 0;
  for (int i = 0; i < kChecks; ++i) {
    const bool infected = i % 2 == 1;
    const HXP_RESULT expected = infected ? RESULT_VIRUS : RESULT_OK;
    if (check_(infected ? "virus-ours.bin" : "file-ours.bin", 0) != expected) ++wrong;
  }
  ASSERT_EQ(WaitForSingleObject(other.process(), 120000), WAIT_OBJECT_0);
  EXPECT_EQ(wrong, 0);

  const std::string output = ReadFileBytes(work_ + "\\other-host.txt");
  EXPECT_EQ(HostVerdicts(output), (HostTally{kChecks, 0})) << output;
  for (const Start& start : Starts()) EXPECT_FALSE(start.overlapped) << "two scanners ran at once";
}

// Host A dies (killed, or crashed) in the middle of a slow check: its
// scanner, and what that started, end with it, and host B's checks in the
// same folder, which take over A's abandoned lock, each get their own
// verdict. A scanner that lived on would write A's report among B's.
TEST_F(HardeningTest, AKilledHostTakesItsRunWithIt) {
  Script({"child 60000 sleep 2500 byname", "sleep 250 byname"});
  WriteFileBytes("virus-a.bin", "a");
  UniqueProcessInformation hostA;
  const ULONGLONG started = GetTickCount64();
  ASSERT_TRUE(StartHost(work_, {"virus-a.bin"}, work_ + "\\host-a.txt", hostA));
  for (int i = 0; i < 200 && !FileExists("child.pid"); ++i) Sleep(50);
  ASSERT_TRUE(FileExists("child.pid")) << "host A's scanner never started";
  const ULONGLONG since = GetTickCount64() - started;
  if (since < 800) Sleep(static_cast<DWORD>(800 - since));
  ASSERT_EQ(Starts().size(), 1u);
  const DWORD scannerA = Starts()[0].processId;
  const DWORD childA = std::stoul(ReadFileBytes("child.pid"));
  ASSERT_TRUE(TerminateProcess(hostA.process(), 9));
  ASSERT_EQ(WaitForSingleObject(hostA.process(), 10000), WAIT_OBJECT_0);

  int wrong = 0;
  for (int i = 0; i < 8; ++i) {
    const bool infected = i % 2 == 1;
    const std::string name = (infected ? "virus-b-" : "clean-b-") + std::to_string(i) + ".bin";
    if (check_(name.c_str(), 0) != (infected ? RESULT_VIRUS : RESULT_OK)) ++wrong;
  }
  const bool scannerAlive = ProcessAlive(scannerA), childAlive = ProcessAlive(childA);
  EndProcess(scannerA);
  EndProcess(childA);
  EXPECT_FALSE(scannerAlive) << "host A's scanner outlived it";
  EXPECT_FALSE(childAlive) << "what host A's scanner started outlived it";
  EXPECT_EQ(wrong, 0);
  const std::vector<Start> starts = Starts();
  EXPECT_EQ(starts.size(), 9u);
  for (const Start& start : starts) EXPECT_FALSE(start.overlapped) << "host A's scanner ran beside one of B's";
}

// One folder by two names: the fixture's folder (tests/windows/CMakeLists.txt)
// and another spelling of it. Each must give the same lock.
constexpr char kLongFolder[] = "C:\\tirvex-spellings\\Long Folder Name";

struct Spelling {
  const char* what;
  std::string (*spell)();
};
void PrintTo(const Spelling& c, std::ostream* out) { *out << c.what; }  // the case name in messages

std::string ShortName() {
  char name[MAX_PATH];
  const DWORD length = GetShortPathNameA(kLongFolder, name, MAX_PATH);
  return length == 0 || length >= MAX_PATH ? std::string() : std::string(name, length);
}

std::string UpperCase() {
  std::string name = kLongFolder;
  for (char& c : name) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return name;
}

class SpellingTest : public HardeningTest, public ::testing::WithParamInterface<Spelling> {};

TEST_P(SpellingTest, TwoHostsInOneFolderByTwoNamesGetTheirOwnVerdicts) {
  const std::string other = GetParam().spell();
  ASSERT_NE(GetFileAttributesA(kLongFolder), INVALID_FILE_ATTRIBUTES) << "the windows.spellings fixture";
  ASSERT_NE(GetFileAttributesA(other.c_str()), INVALID_FILE_ATTRIBUTES) << other;
  ASSERT_NE(other, kLongFolder);
  const std::string folder = kLongFolder;
  for (const char* file : {"starts.log", "tirvex.log"}) DeleteFileA((folder + "\\" + file).c_str());
  // A little time in each run, so that two runs at once would overlap.
  WriteFileBytes(folder + "\\scanner-script.txt", "sleep 20 byname\n");

  constexpr int kChecks = 30;
  std::vector<std::string> ours, theirs;
  for (int i = 0; i < kChecks; ++i) {
    ours.push_back(i % 2 == 0 ? "virus-ours.bin" : "file-ours.bin");
    theirs.push_back(i % 2 == 0 ? "file-theirs.bin" : "virus-theirs.bin");
  }
  UniqueProcessInformation first, second;
  ASSERT_TRUE(StartHost(kLongFolder, ours, work_ + "\\first-host.txt", first));
  ASSERT_TRUE(StartHost(other, theirs, work_ + "\\second-host.txt", second));
  ASSERT_EQ(WaitForSingleObject(first.process(), 120000), WAIT_OBJECT_0);
  ASSERT_EQ(WaitForSingleObject(second.process(), 120000), WAIT_OBJECT_0);

  for (const char* output : {"\\first-host.txt", "\\second-host.txt"}) {
    const std::string printed = ReadFileBytes(work_ + output);
    EXPECT_EQ(HostVerdicts(printed), (HostTally{kChecks, 0})) << output << ":\n" << printed;
  }
  const std::string starts = ReadFileBytes(folder + "\\starts.log");
  EXPECT_EQ(std::count(starts.begin(), starts.end(), '\n'), 2 * kChecks);
  int overlapped = 0;
  std::istringstream lines(starts);
  for (std::string commandLine, input; lines >> commandLine >> input;) {
    bool outputNull, errorNull, overlap;
    DWORD id;
    lines >> outputNull >> errorNull >> overlap >> id;
    overlapped += overlap;
  }
  EXPECT_EQ(overlapped, 0) << "two scanners ran at once";
  for (const char* file : {"starts.log", "tirvex.log", "scanner-script.txt"}) DeleteFileA((folder + "\\" + file).c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Names, SpellingTest,
    ::testing::Values(Spelling{"second_drive_letter", [] { return std::string("T:\\Long Folder Name"); }},
                      Spelling{"short_name", ShortName},
                      Spelling{"directory_link", [] { return std::string("C:\\tirvex-spellings\\dirlink"); }},
                      Spelling{"letter_case", UpperCase}),
    [](const ::testing::TestParamInfo<Spelling>& info) { return std::string(info.param.what); });

TEST_F(HardeningTest, AThreadThatChangesTheCurrentDirectoryChangesNoVerdict) {
  // Both folders make the scanner answer by name, so that a check is right
  // wherever it runs, as long as it runs and reads in one folder.
  const std::string other = work_ + "\\other";
  ASSERT_TRUE(CreateDirectoryA(other.c_str(), nullptr));
  Script({"byname"});
  WriteFileBytes(other + "\\scanner-script.txt", "byname\n");

  int wrong = 0;
  {
    const DirectorySwitcher switcher(work_, other);
    for (int i = 0; i < 40; ++i) {
      const bool infected = i % 2 == 1;
      const std::string name = work_ + (infected ? "\\virus.bin" : "\\file.bin");
      if (check_(name.c_str(), 0) != (infected ? RESULT_VIRUS : RESULT_OK)) ++wrong;
    }
  }
  EXPECT_EQ(wrong, 0);
  const std::string there = ReadFileBytes(other + "\\starts.log");
  const size_t startsThere = static_cast<size_t>(std::count(there.begin(), there.end(), '\n'));
  EXPECT_EQ(Starts().size() + startsThere, 40u) << "one start per check, in one folder or the other";
}

TEST_F(HardeningTest, ACureLooksAtTheFileWhereTheScannerRuns) {
  // The cured file is looked at in the folder the cure took, as the scanner
  // finds it there, never in the one that happens to be current: both hold
  // a file of that name, and the other one never changes.
  const std::string other = work_ + "\\other";
  ASSERT_TRUE(CreateDirectoryA(other.c_str(), nullptr));
  constexpr int kCures = 20;
  std::vector<std::string> script;
  for (int i = 0; i < kCures; ++i) script.insert(script.end(), {"alter size virus", "clean"});
  Script(script);
  WriteFileBytes(other + "\\scanner-script.txt", ReadFileBytes("scanner-script.txt"));
  WriteFileBytes("infected.com", "infected");
  WriteFileBytes(other + "\\infected.com", "infected");

  int wrong = 0;
  {
    const DirectorySwitcher switcher(work_, other);
    for (int i = 0; i < kCures; ++i)
      if (cure_("infected.com", 0) != RESULT_VIRUS) ++wrong;
  }
  EXPECT_EQ(wrong, 0);
}

// A file name and the argument the scanner must get for it.
struct OptionLikeName {
  const char* what;
  const char* name;
  const char* argument;
};
void PrintTo(const OptionLikeName& c, std::ostream* out) { *out << c.what; }  // the case name in messages

class OptionLikeNameTest : public HardeningTest, public ::testing::WithParamInterface<OptionLikeName> {};

TEST_P(OptionLikeNameTest, NamesThatLookLikeOptionsReachTheScannerAsFiles) {
  EXPECT_EQ(check_(GetParam().name, 0), RESULT_OK);
  const std::vector<Start> starts = Starts();
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].commandLine, std::string(kCheckOptions) + GetParam().argument);
}

INSTANTIATE_TEST_SUITE_P(
    Names, OptionLikeNameTest,
    ::testing::Values(OptionLikeName{"report_option", "-p=notes.txt", "\".\\-p=notes.txt\""},
                      OptionLikeName{"cure_option", "-di", "\".\\-di\""},
                      OptionLikeName{"lone_dash", "-", "\".\\-\""},
                      OptionLikeName{"dash_inside", "a-b.txt", "\"a-b.txt\""},
                      OptionLikeName{"already_dot_relative", ".\\-already.txt", "\".\\-already.txt\""}),
    [](const ::testing::TestParamInfo<OptionLikeName>& info) { return std::string(info.param.what); });

// The longest option line the system takes whole reaches the scanner byte
// for byte; one character more would be cut, so it starts nothing.
TEST_F(HardeningTest, AnOptionLineTheSystemWouldCutStartsNothing) {
  Script({"clean"});
  const std::string fits(win32::kMaxCommandLine - kCheckOptions.size() - 2, 'n');  // with its two quotes
  const std::string longest(BuildOptionLine(kCheckOptions, fits).view());
  ASSERT_EQ(longest.size(), 32766u);
  EXPECT_EQ(check_(fits.c_str(), 0), RESULT_OK);
  ASSERT_EQ(Starts().size(), 1u);
  EXPECT_EQ(Starts()[0].commandLine, longest);

  const std::string over = fits + "n";
  EXPECT_EQ(check_(over.c_str(), 0), RESULT_FAILED);
  // The cure's line is longer by "-di ": its run refuses, and no re-check follows.
  EXPECT_EQ(cure_(fits.c_str(), 0), RESULT_FAILED);
  EXPECT_EQ(Starts().size(), 1u) << "a program was started";

  win32::WorkFolder work;
  ASSERT_TRUE(work.Take());
  EXPECT_EQ(win32::RunScanner(work, BuildOptionLine(kCheckOptions, over).view()).end,
            win32::RunEnd::kOptionLineTooLong);
}

// An install folder that must never start a program: each case plants the
// test scanner where the folder text would lead if it were taken as given.
struct RefusedFolder {
  const char* what;
  std::wstring folder;  // set as REG_SZ; "%WORK%" stands for the work folder
  const char* plantIn;  // relative to the work folder, or null
  win32::RunEnd end;
};
void PrintTo(const RefusedFolder& c, std::ostream* out) { *out << c.what; }  // the case name in messages

class RefusedFolderTest : public HardeningTest, public ::testing::WithParamInterface<RefusedFolder> {};

std::wstring Widened(const std::string& text) { return std::wstring(text.begin(), text.end()); }

TEST_P(RefusedFolderTest, StartsNothing) {
  const RefusedFolder& c = GetParam();
  std::wstring folder = c.folder;
  if (const size_t at = folder.find(L"%WORK%"); at != std::wstring::npos) folder.replace(at, 6, Widened(work_));
  if (c.plantIn != nullptr) {
    const std::string planted = work_ + "\\" + c.plantIn;
    CreateDirectoryA(planted.c_str(), nullptr);
    const std::string program = "\\" + ScannerProgramName();
    ASSERT_TRUE(CopyFileA((TestScannerFolder() + program).c_str(), (planted + program).c_str(), FALSE));
  }
  UniqueHkey key;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, Widened(kInstallKeyPath).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            key.put(), nullptr),
            ERROR_SUCCESS);
  RegSetValueExW(key.get(), Widened(kInstallValueName).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                 static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t)));
  key.reset();

  EXPECT_EQ(check_("sample.txt", 0), RESULT_FAILED);
  EXPECT_TRUE(Starts().empty()) << "a program was started";

  win32::WorkFolder work;
  ASSERT_TRUE(work.Take());
  EXPECT_EQ(win32::RunScanner(work, BuildOptionLine(kCheckOptions, "sample.txt").view()).end, c.end);
}

INSTANTIATE_TEST_SUITE_P(
    InstallFolders, RefusedFolderTest,
    ::testing::Values(
        RefusedFolder{"relative", L"scanner", "scanner", win32::RunEnd::kFolderNotAbsolute},
        RefusedFolder{"dot_relative", L".\\scanner", "scanner", win32::RunEnd::kFolderNotAbsolute},
        RefusedFolder{"drive_relative", L"C:scanner", nullptr, win32::RunEnd::kFolderNotAbsolute},
        RefusedFolder{"root_relative", L"\\scanner", nullptr, win32::RunEnd::kFolderNotAbsolute},
        // Best fit would read the folder as "...\Omega", where a program waits.
        RefusedFolder{"outside_the_ansi_code_page", L"%WORK%\\\x03A9mega", "Omega", win32::RunEnd::kLookupFailed},
        RefusedFolder{"too_long_for_the_scanners_files", L"C:\\" + std::wstring(242, L'd'), nullptr,
                      win32::RunEnd::kScannerPathTooLong},
        RefusedFolder{"over_a_thousand_characters", L"C:\\" + std::wstring(1095, L'd'), nullptr,
                      win32::RunEnd::kScannerPathTooLong}),
    [](const ::testing::TestParamInfo<RefusedFolder>& info) { return std::string(info.param.what); });

TEST_F(HardeningTest, TheScannerInheritsNoHandleOfTheHost) {
  // Many inheritable handles, so that the one probed sits well above the
  // handles any new process opens for itself.
  SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
  std::vector<UniqueHandle> events;
  for (int i = 0; i < 64; ++i) events.emplace_back(CreateEventA(&inheritable, TRUE, TRUE, nullptr));
  Script({"probe " + std::to_string(reinterpret_cast<uintptr_t>(events.back().get())) + " clean"});
  EXPECT_EQ(check_("sample.txt", 0), RESULT_OK);
  events.clear();
  EXPECT_EQ(ReadFileBytes("probe.txt"), "closed");
  ASSERT_EQ(Starts().size(), 1u);
  EXPECT_EQ(Starts()[0].input.size(), 20u) << "standard input is still inherited";
}

TEST_F(HardeningTest, AScannerPastTheLimitIsEndedWithWhatItStarted) {
  Script({"child 60000 sleep 60000 clean"});
  win32::WorkFolder work;
  ASSERT_TRUE(work.Take());
  const win32::RunOutcome outcome = win32::RunScanner(work, BuildOptionLine(kCheckOptions, "x").view(), 2000);
  EXPECT_EQ(outcome.end, win32::RunEnd::kTimedOut);
  const DWORD child = std::stoul(ReadFileBytes("child.pid"));
  for (int i = 0; i < 50 && ProcessAlive(child); ++i) Sleep(100);
  const bool childAlive = ProcessAlive(child);
  EndProcess(child);
  EXPECT_FALSE(childAlive) << "the scanner's own child outlived the time limit";
}

// A front end that hands the file to a worker and exits at once: the run
// waits for the worker, so its report decides this check and never the next.
TEST_F(HardeningTest, AWorkersReportDecidesItsOwnCheck) {
  Script({"byname worker 150"});
  int wrong = 0;
  for (int i = 0; i < 20; ++i) {
    const bool infected = i % 2 == 0;
    if (check_(infected ? "virus.bin" : "file.bin", 0) != (infected ? RESULT_VIRUS : RESULT_OK)) ++wrong;
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(Starts().size(), 20u);
}

// What is still running in the scanner's job after the grace is ended
// before the report is read: the verdict is the scanner's own, or none.
TEST_F(HardeningTest, WhatLingersPastTheGraceIsEnded) {
  const struct {
    const char* script;
    HXP_RESULT expected;
    const char* pidFile;
  } cases[] = {
      {"virus child 60000", RESULT_VIRUS, "child.pid"},    // the scanner reported; its child lingers
      {"virus worker 60000", RESULT_FAILED, "worker.pid"},  // the worker never got to write
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    Script({c.script});
    EXPECT_EQ(check_("sample.txt", 0), c.expected);
    const DWORD lingering = std::stoul(ReadFileBytes(c.pidFile));
    const bool alive = ProcessAlive(lingering);
    EndProcess(lingering);
    EXPECT_FALSE(alive) << "the run ended before what the scanner left running";
    DeleteFileA(c.pidFile);
  }
  EXPECT_FALSE(FileExists(kReportName)) << "a report written after the run";
}

// A program meant to outlive the run leaves the scanner's job on purpose:
// it lives on. Out of the job, nothing waits for it either, while one left
// in the job would have been waited for and then ended.
TEST_F(HardeningTest, AProgramThatBreaksAwayLivesOn) {
  Script({"breakaway 30000 clean"});
  EXPECT_EQ(check_("sample.txt", 0), RESULT_OK);
  const DWORD child = std::stoul(ReadFileBytes("child.pid"));
  EXPECT_TRUE(ProcessAlive(child)) << "a program that left the job was ended";
  EndProcess(child);
}

TEST_F(HardeningTest, AReportThatOutlivesItsRemovalStartsNothing) {
  // Held open with delete sharing, the old report accepts its removal and
  // stays until the holder lets go.
  WriteFileBytes(kReportName, "Sweeping\r\n1 file swept in 0 seconds\r\n");
  UniqueHandle held(CreateFileA(kReportName, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(held);
  Script({"virus"});
  EXPECT_EQ(check_("sample.txt", 0), RESULT_FAILED);
  EXPECT_EQ(cure_("sample.txt", 0), RESULT_NOT_CURED);
  held.reset();
  EXPECT_TRUE(Starts().empty());
}

}  // namespace
}  // namespace tirvex::testing
