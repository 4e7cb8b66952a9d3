// check and cure: the arguments made into files, one plug-in call and one
// line each, what decided it from the report the call left (and for a cure
// what its cure run said), a progress line on a console when the run is
// long, and a summary at the end. With -j N the calls are made in worker
// processes (worker_pool.h), each by FileRun::Check as here, and their lines
// are counted and printed here in the walk's order.
#define _CRT_RAND_S  // rand_s: the system's random numbers
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <utility>

#include "bridge/win32/file_identity.h"
#include "bridge/win32/folder_lock.h"
#include "bridge/win32/run_scanner.h"
#include "bridge/win32/work_folder.h"
#include "common/cure_report.h"
#include "common/win32/ansi_text.h"
#include "common/time_budget.h"
#include "hxphost/ansi_text.h"
#include "hxphost/commands.h"
#include "hxphost/file_list.h"
#include "hxphost/file_outcome.h"
#include "hxphost/file_version.h"
#include "hxphost/interrupt.h"
#include "hxphost/output.h"
#include "hxphost/report_line.h"
#include "hxphost/result_names.h"
#include "hxphost/worker_pool.h"

namespace hxphost {
namespace {

constexpr ULONGLONG kQuietMs = 2000;    // a run shorter than this shows no progress
constexpr ULONGLONG kRedrawMs = 500;
// A run of fewer files is checked in this process even with -j N: a
// worker's start costs about as much as a check.
constexpr size_t kWorkersFrom = 8;
constexpr unsigned kMaxDefaultJobs = 8;

enum class Kind { kCheck, kCure };

using tirvex::LineKind;

struct Tally {
  unsigned files = 0, clean = 0, infected = 0, cured = 0, noVerdict = 0;
};

// What one call gave, and why.
struct Answer {
  HXP_RESULT result = RESULT_FAILED;
  bool read = false;  // the reasons below were looked for: the folder was held
  Reason reason;      // the report the call left: after a cure, the re-check's
  std::string cure;   // a cure run's own reason, when it gave one
};

// A cure that was not cured because the re-check got no verdict says nothing
// about a virus: it is no verdict, not an infection.
bool RecheckGotNoVerdict(Kind kind, const Answer& answer) {
  return kind == Kind::kCure && answer.result == RESULT_NOT_CURED && answer.read &&
         (answer.reason.kind == LineKind::kNone || answer.reason.kind == LineKind::kFailure);
}

// The line's text after the result code, with the reason when the report
// holds the one that goes with the result. After a cure the report is the
// re-check's, so a cured file's virus name is gone with the virus.
std::string Meaning(Kind kind, const Answer& answer) {
  const HXP_RESULT result = answer.result;
  const bool virus = answer.reason.kind == LineKind::kVirus;
  const bool failure = answer.reason.kind == LineKind::kFailure;
  if (kind == Kind::kCheck) {
    if (result == RESULT_VIRUS && virus) return "virus found: " + answer.reason.text;
    if (result == RESULT_FAILED && failure) return "no verdict: " + answer.reason.text;
    return CheckMeaning(result);
  }
  std::string meaning;
  if (result == RESULT_NOT_CURED && virus) meaning = "still infected: " + answer.reason.text;
  // The cure run found a virus yet the file did not change: a re-check that
  // finds it clean may lack the signature.
  else if (result == RESULT_NOT_CURED && answer.reason.kind == LineKind::kClean)
    meaning = "not cured, though the re-check found it clean";
  else if (RecheckGotNoVerdict(kind, answer))
    meaning = "no verdict on the re-check" + (failure ? ": " + answer.reason.text : std::string());
  else meaning = CureMeaning(result);
  // The cure run's reason where it adds to the re-check's.
  if (result != RESULT_OK && result != RESULT_VIRUS && !answer.cure.empty() && answer.cure != answer.reason.text)
    meaning += "; the cure run: " + answer.cure;
  return meaning;
}

Counted CountOf(Kind kind, const Answer& answer) {
  const HXP_RESULT result = answer.result;
  if (result == RESULT_OK) return Counted::kClean;
  if (result == RESULT_VIRUS) return kind == Kind::kCheck ? Counted::kInfected : Counted::kCured;
  if (result == RESULT_NOT_CURED && !RecheckGotNoVerdict(kind, answer)) return Counted::kInfected;  // treated as infected
  return Counted::kNoVerdict;
}

void Count(Counted counted, Tally& tally) {
  ++tally.files;
  switch (counted) {
    case Counted::kClean: ++tally.clean; break;
    case Counted::kInfected: ++tally.infected; break;
    case Counted::kCured: ++tally.cured; break;
    case Counted::kNoVerdict: ++tally.noVerdict; break;
  }
}

// The scanner's words name the file as it was handed over. A worker hands
// over the full path, since its folder is its own: its words then name the
// file as this process would have, and the lines are the same either way.
void AsHandedHere(std::string& words, const std::string& handed, const std::string& name) {
  if (handed.empty() || handed == name) return;
  const std::string here = !name.empty() && name.front() == '-' ? ".\\" + name : name;  // as BuildOptionLine
  for (size_t at = words.find(handed); at != std::string::npos; at = words.find(handed, at + here.size()))
    words.replace(at, handed.size(), here);
}

int Status(Kind kind, const Answer& answer) {
  if (RecheckGotNoVerdict(kind, answer)) return CheckStatus(RESULT_FAILED);
  return kind == Kind::kCheck ? CheckStatus(answer.result) : CureStatus(answer.result);
}

// The folder a cure run's report is copied to (see common/cure_report.h):
// made in the temporary folder under a random name, so that nobody can have
// put anything there; emptied and removed at the end.
class CureReportCopy {
 public:
  CureReportCopy() = default;
  ~CureReportCopy() {
    if (folder_.empty()) return;
    DeleteFileW(path_.c_str());
    RemoveDirectoryW(folder_.c_str());
  }
  CureReportCopy(const CureReportCopy&) = delete;
  CureReportCopy& operator=(const CureReportCopy&) = delete;

  // Around one cure call: an old copy is never read as this one, and the
  // scanner makes the file anew. The folder is made at the first cure, so
  // that a check run (or a worker killed in one) leaves nothing behind.
  bool Arm() {
    if (folder_.empty()) Make();
    if (folder_.empty()) return false;
    DeleteFileW(path_.c_str());
    return GetFileAttributesW(path_.c_str()) == INVALID_FILE_ATTRIBUTES &&
           SetEnvironmentVariableW(tirvex::kCureReportVariable, folder_.c_str());
  }
  void Disarm() { SetEnvironmentVariableW(tirvex::kCureReportVariable, nullptr); }
  const wchar_t* path() const { return path_.c_str(); }

 private:
  void Make() {
    wchar_t temp[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
    if (length == 0 || length > MAX_PATH) return;
    for (int attempt = 0; attempt < 4 && folder_.empty(); ++attempt) {
      std::wstring folder = std::wstring(temp, length) + L"hxphost-";
      for (int i = 0; i < 4; ++i) {
        unsigned int random = 0;
        if (rand_s(&random) != 0) return;
        wchar_t hex[9];
        std::swprintf(hex, 9, L"%08x", random);
        folder += hex;
      }
      // CreateDirectoryW makes it anew or fails: a name taken is tried again.
      if (folder.size() + 20 < MAX_PATH && CreateDirectoryW(folder.c_str(), nullptr)) folder_ = folder;
    }
    if (!folder_.empty()) path_ = folder_ + L"\\" + tirvex::kCureReportFile;
  }

  std::wstring folder_, path_;
};

// The file's identity, size and last write by the name handed to the
// plug-in, as the plug-in itself judges whether a cure changed it.
bool StateOf(const std::string& name, tirvex::win32::FileState& state) {
  const tirvex::WideText wide = tirvex::win32::ToWide(name);
  if (!wide.ok() || wide.empty()) return false;
  const tirvex::win32::UniqueHandle file = tirvex::win32::OpenNamedForAttributes(wide.view());
  return file && tirvex::win32::ReadState(file.get(), state);
}

// What the cure run said of its cure, from its copied report; or that it
// found a virus and left the file as it was, which the plug-in takes as not
// cured whatever the re-check says.
std::string CureRunReason(const wchar_t* copy, bool changed) {
  const CureRunLines run = ReadCureRun(copy);
  if (run.decided.kind == LineKind::kFailure) return run.decided.text;
  if (run.decided.kind != LineKind::kVirus) return std::string();
  if (run.afterViruses.kind == LineKind::kFailure) return run.afterViruses.text;
  return changed ? std::string() : "it found a virus, but the file did not change";
}

// One line on standard error, redrawn in place, only when it is a console.
class Progress {
 public:
  Progress() : error_(GetStdHandle(STD_ERROR_HANDLE)), start_(GetTickCount64()) {
    DWORD mode = 0;
    console_ = error_ != nullptr && error_ != INVALID_HANDLE_VALUE && GetConsoleMode(error_, &mode);
  }
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;
  ~Progress() { Clear(); }

  ULONGLONG elapsedMs() const { return GetTickCount64() - start_; }

  // `total`: how many the walk found, once it is over; 0 before. `next`:
  // the file being checked, where one is.
  void Show(unsigned done, const std::wstring& next, size_t total = 0) {
    const ULONGLONG now = GetTickCount64();
    if (!console_ || now - start_ < kQuietMs || (shown_ > 0 && now - drawn_ < kRedrawMs)) return;
    drawn_ = now;
    CONSOLE_SCREEN_BUFFER_INFO screen;
    const size_t width = GetConsoleScreenBufferInfo(error_, &screen) && screen.dwSize.X > 1 ? screen.dwSize.X - 1 : 79;
    const double rate = done * 1000.0 / static_cast<double>(now - start_);
    wchar_t speed[32];
    std::swprintf(speed, 32, L"%.1f", rate);
    std::wstring line = std::to_wstring(done) + (total > 0 ? L" of " + std::to_wstring(total) : std::wstring()) +
                        L" file(s) done in " + std::to_wstring((now - start_) / 1000) + L" s, " + speed + L"/s";
    if (total > done && rate > 0)
      line += L", about " + std::to_wstring(static_cast<unsigned long long>((total - done) / rate) + 1) + L" s left";
    if (!next.empty()) line += L"; now " + Escaped(next);
    if (line.size() > width) line.resize(width);
    const size_t drawn = line.size();
    if (line.size() < shown_) line.append(shown_ - line.size(), L' ');
    DrawOver(stderr, line);
    shown_ = drawn;
  }

  void Clear() {
    if (shown_ == 0) return;
    DrawOver(stderr, std::wstring(shown_, L' '));
    DrawOver(stderr, L"");
    shown_ = 0;
  }

 private:
  HANDLE error_;
  bool console_ = false;
  const ULONGLONG start_;
  ULONGLONG drawn_ = 0;
  size_t shown_ = 0;
};

// Whether a file the listing showed is no longer there; `reach` the name
// this process opens it by, where it is not the walk's own.
bool Vanished(const Found& found, const std::wstring& reach) {
  const std::wstring& name = !reach.empty() ? reach : found.literal.empty() ? found.name : found.literal;
  if (GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES) return false;
  const DWORD error = GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

class FileRun {
 public:
  FileRun(const PluginModule& plugin, Kind kind, bool infectedOnly)
      : call_(kind == Kind::kCheck ? plugin.exports().CheckFile : plugin.exports().CureFile),
        kind_(kind),
        infectedOnly_(infectedOnly),
        haveFolder_(folder_.Take()) {}

  // False once the run was interrupted: the walk goes no further.
  bool File(const Found& found) {
    if (Interrupted()) return false;
    Record(Check(found));
    return !Interrupted();
  }

  // `reach`: the name this process opens the file by, where it is not the
  // walk's own (a worker, whose folder is elsewhere).
  FileOutcome Check(const Found& found, const std::wstring& reach = std::wstring()) {
    if (!found.problem.empty()) return Outcome(found.name + L": " + Widen(found.problem), Answer{});
    // The scanner is handed the name that opens the very file the walk met.
    std::string name, handed;
    if (!ToExactAnsi(found.literal.empty() ? found.name : found.literal, name) ||
        !ToExactAnsi(reach.empty() ? found.literal.empty() ? found.name : found.literal : reach, handed))
      return Outcome(found.name + L": cannot be handed to the plug-in: it holds characters outside the ANSI code page",
                     Answer{});
    progress_.Show(tally_.files, found.name);
    Answer answer = CallHoldingTheFolder(handed);
    AsHandedHere(answer.reason.text, handed, name);
    AsHandedHere(answer.cure, handed, name);
    std::string meaning = Meaning(kind_, answer);
    if (answer.result == RESULT_FAILED && found.listed && Vanished(found, reach))
      meaning += " (it vanished after the listing)";
    return Outcome(found.name + L": " + Widen(ResultText(answer.result) + " " + meaning), answer);
  }

  // A file that got no answer at all, with why.
  FileOutcome NoVerdict(const Found& found, const std::string& reason) {
    Answer answer;
    answer.read = true;
    answer.reason = Reason{LineKind::kFailure, reason};
    return Outcome(found.name + L": " + Widen(ResultText(answer.result) + " no verdict: " + reason), answer);
  }

  void Record(const FileOutcome& outcome) {
    Count(outcome.counted, tally_);
    worst_ = std::max(worst_, outcome.status);
    if (infectedOnly_ && outcome.counted == Counted::kClean) return;
    progress_.Clear();
    PrintLine(outcome.line);
    std::fflush(stdout);  // a line per file as it is done, even into a pipe
  }

  // With -j N the checks are elsewhere: the line shows how far the lines are.
  void ShowProgress(size_t total) { progress_.Show(tally_.files, std::wstring(), total); }

  const wchar_t* workFolder() const { return haveFolder_ ? folder_.path() : nullptr; }

  int Finish(const ListCounts& counts) {
    progress_.Clear();
    PrintLine("----------- summary -----------");
    PrintLine("files:      " + std::to_string(tally_.files));
    PrintLine("clean:      " + std::to_string(tally_.clean));
    PrintLine("infected:   " + std::to_string(tally_.infected));
    PrintLine("cured:      " + std::to_string(tally_.cured));
    PrintLine("no verdict: " + std::to_string(tally_.noVerdict));
    if (counts.linksLeft > 0) PrintLine("links not followed: " + std::to_string(counts.linksLeft));
    char time[32];
    std::snprintf(time, sizeof time, "time:       %.2f s", static_cast<double>(progress_.elapsedMs()) / 1000.0);
    PrintLine(std::string(time));
    // Files after the one in hand were not reached, nor counted: no verdict.
    if (Interrupted()) {
      PrintLine("interrupted: Ctrl-C; the files after the last line were not checked");
      worst_ = std::max(worst_, CheckStatus(RESULT_FAILED));
    }
    std::fflush(stdout);
    return worst_;
  }

 private:
  // The folder's lock is held around the call and the reading of its report,
  // so that the report read is this call's and no other host's; the plug-in
  // takes the same mutex again within the call, which its owner may.
  Answer CallHoldingTheFolder(const std::string& name) {
    tirvex::win32::FolderLock lock;
    Answer answer;
    answer.read = haveFolder_ && lock.Acquire(folder_, tirvex::kFolderWaitMs);
    const ReportMark before = answer.read ? MarkReport(folder_.report()) : ReportMark{};
    const bool cure = kind_ == Kind::kCure && answer.read && cureCopy_.Arm();
    tirvex::win32::FileState stateBefore, stateAfter;
    const bool seenBefore = cure && StateOf(name, stateBefore);
    answer.result = call_(name.c_str(), 0);
    if (cure) cureCopy_.Disarm();
    if (!answer.read) return answer;
    answer.reason = ReadReason(folder_.report(), before);
    if (cure) {
      const bool changed = !seenBefore || !StateOf(name, stateAfter) || !(stateAfter == stateBefore);
      answer.cure = CureRunReason(cureCopy_.path(), changed);
    }
    return answer;
  }

  FileOutcome Outcome(std::wstring line, const Answer& answer) const {
    return FileOutcome{std::move(line), CountOf(kind_, answer), Status(kind_, answer)};
  }

  const HXP_CheckFile_Fn call_;
  const Kind kind_;
  const bool infectedOnly_;
  tirvex::win32::WorkFolder folder_;
  const bool haveFolder_;
  CureReportCopy cureCopy_;
  Progress progress_;
  Tally tally_;
  int worst_ = 0;
};

// The number of CPUs this process may run on, at most kMaxDefaultJobs:
// each check is mostly a process start, which under Wine goes through one
// server process, and past about 8 more workers add little (bench/README.md).
// On Windows the cap holds for the farm's sake: each worker keeps a clamd
// thread busy, and clamd's default MaxThreads is 10; -j sets more.
unsigned DefaultJobs() {
  DWORD_PTR mine = 0, system = 0;
  unsigned cpus = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &mine, &system))
    for (; mine != 0; mine &= mine - 1) ++cpus;
  return std::clamp(cpus, 1u, kMaxDefaultJobs);
}

// The name by which a worker, in another folder, reaches the file the walk
// met; empty where only this process can hand it over as -j 1 would: a
// full path the ANSI code page lacks or that is too long where the name
// itself is neither.
std::wstring Reach(const Found& found) {
  if (!found.literal.empty()) return found.literal;
  std::string ansi;
  const std::wstring full = FullPath(found.name);
  return !full.empty() && full.size() < MAX_PATH && ToExactAnsi(full, ansi) ? full : std::wstring();
}

int RunInWorkers(const PluginModule& plugin, Kind kind, const Arguments& arguments, unsigned jobs) {
  FileRun run(plugin, kind, arguments.infectedOnly);
  CatchInterrupts();
  std::vector<Found> first;  // until the run is seen to be long enough
  std::unique_ptr<WorkerPool> pool;
  size_t total = 0;
  bool walked = false;
  const auto give = [&](const Found& found) {
    std::string ansi;
    const bool handed = found.problem.empty() && ToExactAnsi(found.literal.empty() ? found.name : found.literal, ansi);
    const std::wstring reach = handed ? Reach(found) : std::wstring();
    if (reach.empty()) pool->Add(run.Check(found));
    else pool->Send(found, reach);
  };
  const ListCounts counts = ListFiles(arguments.files, arguments.recursive, run.workFolder(), [&](const Found& found) {
    if (Interrupted()) return false;
    ++total;
    if (pool) {
      give(found);
      return !Interrupted();
    }
    first.push_back(found);
    if (first.size() < kWorkersFrom) return true;
    WorkerSetup setup;
    setup.program = ThisProgramPath();
    setup.plugin = plugin.fullPath();
    setup.cure = kind == Kind::kCure;
    setup.workers = jobs;
    setup.deliver = [&](const FileOutcome& outcome) {
      run.Record(outcome);
      run.ShowProgress(walked ? total : 0);
    };
    setup.checkHere = [&](const Found& here) { return run.Check(here); };
    setup.noVerdict = [&](const Found& lost, const std::string& reason) { return run.NoVerdict(lost, reason); };
    pool = std::make_unique<WorkerPool>(std::move(setup));
    for (const Found& early : std::exchange(first, {})) give(early);
    return !Interrupted();
  });
  walked = true;
  if (pool) pool->Finish();
  for (const Found& found : first)
    if (!Interrupted()) run.File(found);
  pool.reset();
  return run.Finish(counts);
}

int RunFiles(const PluginModule& plugin, Kind kind, const Arguments& arguments) {
  const unsigned jobs = arguments.jobs != 0 ? arguments.jobs : DefaultJobs();
  if (jobs > 1) return RunInWorkers(plugin, kind, arguments, jobs);
  FileRun run(plugin, kind, arguments.infectedOnly);
  CatchInterrupts();
  const ListCounts counts = ListFiles(arguments.files, arguments.recursive, run.workFolder(),
                                      [&](const Found& found) { return run.File(found); });
  return run.Finish(counts);
}

}  // namespace

int CheckFiles(const PluginModule& plugin, const Arguments& arguments) {
  return RunFiles(plugin, Kind::kCheck, arguments);
}

int CureFiles(const PluginModule& plugin, const Arguments& arguments) {
  return RunFiles(plugin, Kind::kCure, arguments);
}

int ServeFiles(const PluginModule& plugin, bool cure,
               const std::function<bool(Found& found, std::wstring& reach)>& next,
               const std::function<bool(const FileOutcome& outcome)>& answer) {
  FileRun run(plugin, cure ? Kind::kCure : Kind::kCheck, false);
  Found found;
  std::wstring reach;
  while (next(found, reach))
    if (!answer(run.Check(found, reach))) return 1;
  return 0;
}

}  // namespace hxphost
