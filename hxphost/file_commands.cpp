// check and cure: the arguments made into files, one plug-in call and one
// line each, what decided it from the report the call left, a progress line
// on a console when the run is long, and a summary at the end.
#include <windows.h>

#include <algorithm>
#include <cstdio>

#include "bridge/win32/folder_lock.h"
#include "bridge/win32/run_scanner.h"
#include "bridge/win32/work_folder.h"
#include "common/time_budget.h"
#include "hxphost/ansi_text.h"
#include "hxphost/commands.h"
#include "hxphost/file_list.h"
#include "hxphost/report_reason.h"
#include "hxphost/result_names.h"

namespace hxphost {
namespace {

constexpr ULONGLONG kQuietMs = 2000;    // a run shorter than this shows no progress
constexpr ULONGLONG kRedrawMs = 500;

enum class Kind { kCheck, kCure };

struct Tally {
  unsigned files = 0, clean = 0, infected = 0, cured = 0, noVerdict = 0;
};

// The line's text after the result code, with the reason when the report
// holds the one that goes with the result. After a cure the report is the
// re-check's, so a cured file's virus name is gone with the virus.
std::string Meaning(Kind kind, HXP_RESULT result, const ReportReason& reason) {
  const bool said = !reason.text.empty();
  const bool virus = said && reason.decision == Decision::kVirus;
  const bool failure = said && reason.decision == Decision::kFailure;
  if (kind == Kind::kCheck) {
    if (result == RESULT_VIRUS && virus) return "virus found: " + reason.text;
    if (result == RESULT_FAILED && failure) return "no verdict: " + reason.text;
    return CheckMeaning(result);
  }
  if (result == RESULT_NOT_CURED && virus) return "still infected: " + reason.text;
  if (result == RESULT_NOT_CURED && failure) return "no verdict on the re-check: " + reason.text;
  return CureMeaning(result);
}

void Count(Kind kind, HXP_RESULT result, Tally& tally) {
  ++tally.files;
  if (result == RESULT_OK) ++tally.clean;
  else if (result == RESULT_VIRUS) ++(kind == Kind::kCheck ? tally.infected : tally.cured);
  else if (result == RESULT_NOT_CURED && kind == Kind::kCure) ++tally.infected;  // treated as infected
  else ++tally.noVerdict;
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

  void Show(unsigned done, const std::string& next) {
    const ULONGLONG now = GetTickCount64();
    if (!console_ || now - start_ < kQuietMs || (shown_ > 0 && now - drawn_ < kRedrawMs)) return;
    drawn_ = now;
    CONSOLE_SCREEN_BUFFER_INFO screen;
    const size_t width = GetConsoleScreenBufferInfo(error_, &screen) && screen.dwSize.X > 1 ? screen.dwSize.X - 1 : 79;
    std::string line =
        std::to_string(done) + " file(s) done in " + std::to_string((now - start_) / 1000) + " s; now " + next;
    if (line.size() > width) line.resize(width);
    const size_t drawn = line.size();
    if (line.size() < shown_) line.append(shown_ - line.size(), ' ');
    std::fprintf(stderr, "\r%s", line.c_str());
    shown_ = drawn;
  }

  void Clear() {
    if (shown_ == 0) return;
    std::fprintf(stderr, "\r%*s\r", static_cast<int>(shown_), "");
    shown_ = 0;
  }

 private:
  HANDLE error_;
  bool console_ = false;
  const ULONGLONG start_;
  ULONGLONG drawn_ = 0;
  size_t shown_ = 0;
};

class FileRun {
 public:
  FileRun(const PluginModule& plugin, Kind kind, bool infectedOnly)
      : call_(kind == Kind::kCheck ? plugin.exports().CheckFile : plugin.exports().CureFile),
        kind_(kind),
        infectedOnly_(infectedOnly),
        haveFolder_(folder_.Take()) {}

  void File(const Found& found) {
    if (!found.problem.empty()) return Line(Printable(found.name) + ": " + found.problem, RESULT_FAILED);
    std::string name;
    if (!ToExactAnsi(found.name, name))
      return Line(Printable(found.name) +
                      ": cannot be handed to the plug-in: it holds characters outside the ANSI code page",
                  RESULT_FAILED);
    progress_.Show(tally_.files, name);
    ReportReason reason;
    const HXP_RESULT result = CallHoldingTheFolder(name, reason);
    Line(name + ": " + ResultText(result) + " " + Meaning(kind_, result, reason), result);
  }

  const wchar_t* workFolder() const { return haveFolder_ ? folder_.path() : nullptr; }

  int Finish(const ListCounts& counts) {
    progress_.Clear();
    std::printf("----------- summary -----------\n");
    std::printf("files:      %u\n", tally_.files);
    std::printf("clean:      %u\n", tally_.clean);
    std::printf("infected:   %u\n", tally_.infected);
    std::printf("cured:      %u\n", tally_.cured);
    std::printf("no verdict: %u\n", tally_.noVerdict);
    if (counts.linksLeft > 0) std::printf("links not followed: %u\n", counts.linksLeft);
    std::printf("time:       %.2f s\n", static_cast<double>(progress_.elapsedMs()) / 1000.0);
    std::fflush(stdout);
    return worst_;
  }

 private:
  // The folder's lock is held around the call and the reading of its report,
  // so that the report read is this call's and no other host's; the plug-in
  // takes the same mutex again within the call, which its owner may.
  HXP_RESULT CallHoldingTheFolder(const std::string& name, ReportReason& reason) {
    tirvex::win32::FolderLock lock;
    const bool held = haveFolder_ && lock.Acquire(folder_, tirvex::kFolderWaitMs);
    const ReportIdentity before = held ? IdentifyReport(folder_.report()) : ReportIdentity{};
    const HXP_RESULT result = call_(name.c_str(), 0);
    if (held) reason = ReadReportReason(folder_.report(), before);
    return result;
  }

  void Line(const std::string& line, HXP_RESULT result) {
    Count(kind_, result, tally_);
    worst_ = std::max(worst_, kind_ == Kind::kCheck ? CheckStatus(result) : CureStatus(result));
    if (infectedOnly_ && result == RESULT_OK) return;
    progress_.Clear();
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);  // a line per file as it is done, even into a pipe
  }

  const HXP_CheckFile_Fn call_;
  const Kind kind_;
  const bool infectedOnly_;
  tirvex::win32::WorkFolder folder_;
  const bool haveFolder_;
  Progress progress_;
  Tally tally_;
  int worst_ = 0;
};

int RunFiles(const PluginModule& plugin, Kind kind, const Arguments& arguments) {
  FileRun run(plugin, kind, arguments.infectedOnly);
  const ListCounts counts = ListFiles(arguments.files, arguments.recursive, run.workFolder(),
                                      [&](const Found& found) { run.File(found); });
  return run.Finish(counts);
}

}  // namespace

int CheckFiles(const PluginModule& plugin, const Arguments& arguments) {
  return RunFiles(plugin, Kind::kCheck, arguments);
}

int CureFiles(const PluginModule& plugin, const Arguments& arguments) {
  return RunFiles(plugin, Kind::kCure, arguments);
}

}  // namespace hxphost
