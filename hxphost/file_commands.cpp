// check and cure: the arguments made into files, one plug-in call and one
// line each, what decided it from the report the call left (and for a cure
// what its cure run said), a progress line on a console when the run is
// long, and a summary at the end.
#define _CRT_RAND_S  // rand_s: the system's random numbers
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwchar>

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
#include "hxphost/output.h"
#include "hxphost/report_line.h"
#include "hxphost/result_names.h"

namespace hxphost {
namespace {

constexpr ULONGLONG kQuietMs = 2000;    // a run shorter than this shows no progress
constexpr ULONGLONG kRedrawMs = 500;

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

void Count(Kind kind, const Answer& answer, Tally& tally) {
  const HXP_RESULT result = answer.result;
  ++tally.files;
  if (result == RESULT_OK) ++tally.clean;
  else if (result == RESULT_VIRUS) ++(kind == Kind::kCheck ? tally.infected : tally.cured);
  else if (result == RESULT_NOT_CURED && !RecheckGotNoVerdict(kind, answer)) ++tally.infected;  // treated as infected
  else ++tally.noVerdict;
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
  CureReportCopy() {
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
  ~CureReportCopy() {
    if (folder_.empty()) return;
    DeleteFileW(path_.c_str());
    RemoveDirectoryW(folder_.c_str());
  }
  CureReportCopy(const CureReportCopy&) = delete;
  CureReportCopy& operator=(const CureReportCopy&) = delete;

  // Around one cure call: an old copy is never read as this one, and the
  // scanner makes the file anew.
  bool Arm() {
    if (folder_.empty()) return false;
    DeleteFileW(path_.c_str());
    return GetFileAttributesW(path_.c_str()) == INVALID_FILE_ATTRIBUTES &&
           SetEnvironmentVariableW(tirvex::kCureReportVariable, folder_.c_str());
  }
  void Disarm() { SetEnvironmentVariableW(tirvex::kCureReportVariable, nullptr); }
  const wchar_t* path() const { return path_.c_str(); }

 private:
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

  void Show(unsigned done, const std::wstring& next) {
    const ULONGLONG now = GetTickCount64();
    if (!console_ || now - start_ < kQuietMs || (shown_ > 0 && now - drawn_ < kRedrawMs)) return;
    drawn_ = now;
    CONSOLE_SCREEN_BUFFER_INFO screen;
    const size_t width = GetConsoleScreenBufferInfo(error_, &screen) && screen.dwSize.X > 1 ? screen.dwSize.X - 1 : 79;
    std::wstring line = std::to_wstring(done) + L" file(s) done in " + std::to_wstring((now - start_) / 1000) +
                        L" s; now " + Escaped(next);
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

// Ctrl-C or Ctrl-Break: the walk stops after the file in hand, whose call
// the plug-in ends as it ends every call, and the summary says so.
volatile LONG interrupted = 0;

BOOL WINAPI OnInterrupt(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  InterlockedExchange(&interrupted, 1);
  return TRUE;
}

// Whether a file the listing showed is no longer there.
bool Vanished(const Found& found) {
  if (GetFileAttributesW((found.literal.empty() ? found.name : found.literal).c_str()) != INVALID_FILE_ATTRIBUTES)
    return false;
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
    if (interrupted) return false;
    if (!found.problem.empty()) {
      Line(found.name + L": " + Widen(found.problem), Answer{});
      return !interrupted;
    }
    // The scanner is handed the name that opens the very file the walk met.
    std::string name;
    if (!ToExactAnsi(found.literal.empty() ? found.name : found.literal, name)) {
      Line(found.name + L": cannot be handed to the plug-in: it holds characters outside the ANSI code page",
           Answer{});
      return !interrupted;
    }
    progress_.Show(tally_.files, found.name);
    const Answer answer = CallHoldingTheFolder(name);
    std::string meaning = Meaning(kind_, answer);
    if (answer.result == RESULT_FAILED && found.listed && Vanished(found)) meaning += " (it vanished after the listing)";
    Line(found.name + L": " + Widen(ResultText(answer.result) + " " + meaning), answer);
    return !interrupted;
  }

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
    if (interrupted) {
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

  void Line(const std::wstring& line, const Answer& answer) {
    Count(kind_, answer, tally_);
    worst_ = std::max(worst_, Status(kind_, answer));
    if (infectedOnly_ && answer.result == RESULT_OK) return;
    progress_.Clear();
    PrintLine(line);
    std::fflush(stdout);  // a line per file as it is done, even into a pipe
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

int RunFiles(const PluginModule& plugin, Kind kind, const Arguments& arguments) {
  FileRun run(plugin, kind, arguments.infectedOnly);
  SetConsoleCtrlHandler(OnInterrupt, TRUE);
  const ListCounts counts = ListFiles(arguments.files, arguments.recursive, run.workFolder(),
                                      [&](const Found& found) { return run.File(found); });
  const int status = run.Finish(counts);
  SetConsoleCtrlHandler(OnInterrupt, FALSE);
  return status;
}

}  // namespace

int CheckFiles(const PluginModule& plugin, const Arguments& arguments) {
  return RunFiles(plugin, Kind::kCheck, arguments);
}

int CureFiles(const PluginModule& plugin, const Arguments& arguments) {
  return RunFiles(plugin, Kind::kCure, arguments);
}

}  // namespace hxphost
