#include "plugin/file_check.h"

#include <windows.h>

#include <string_view>

#include "bridge/option_line.h"
#include "bridge/win32/file_identity.h"
#include "bridge/win32/folder_lock.h"
#include "bridge/win32/work_folder.h"
#include "common/time_budget.h"
#include "common/win32/ansi_text.h"

namespace tirvex {
namespace {

using win32::FileState;
using win32::RunEnd;
using win32::RunOutcome;
using win32::WorkFolder;


// The report has one fixed name in the current directory, so two runs at
// once would read each other's verdicts. Within the process one lock
// serializes them; across processes the folder's named mutex does. A cure
// holds both across its two runs. SRWLOCK_INIT is a constant, so nothing
// runs at load.
SRWLOCK g_scannerLock = SRWLOCK_INIT;

class ScannerLock {
 public:
  ScannerLock() { AcquireSRWLockExclusive(&g_scannerLock); }
  ~ScannerLock() { ReleaseSRWLockExclusive(&g_scannerLock); }
  ScannerLock(const ScannerLock&) = delete;
  ScannerLock& operator=(const ScannerLock&) = delete;
};

// Everything a call needs before its runs: the folder taken once, and the
// right to run there.
class Session {
 public:
  Session() : ready_(folder_.Take() && folderLock_.Acquire(folder_, kFolderWaitMs)) {}
  bool ready() const { return ready_; }
  const WorkFolder& folder() const { return folder_; }

 private:
  const ScannerLock lock_;
  WorkFolder folder_;
  win32::FolderLock folderLock_;
  const bool ready_;
};

RunOutcome Run(const Session& session, std::string_view options, std::string_view fileName) {
  const Text optionLine = BuildOptionLine(options, fileName);
  if (!optionLine.ok()) return RunOutcome{RunEnd::kOutOfMemory, Verdict::kNone};
  return win32::RunScanner(session.folder(), optionLine.view());
}

// How much of a folder's path is its root: "C:" or "\\server\share".
size_t RootLength(std::wstring_view path) {
  if (path.size() >= 2 && path[1] == L':') return 2;
  if (path.size() < 2 || path[0] != L'\\' || path[1] != L'\\') return 0;
  const size_t share = path.find(L'\\', 2);
  if (share == std::wstring_view::npos) return path.size();
  const size_t end = path.find(L'\\', share + 1);
  return end == std::wstring_view::npos ? path.size() : end;
}

// The file's state by its name as the scanner resolves it: a relative name
// against the folder the scanner starts in, and a name from the root against
// that folder's root, not the current directory's, which another thread may
// have changed. False when it cannot be had (no such file, or not even its
// attributes may be read).
bool ReadFileState(const WorkFolder& folder, std::string_view fileName, FileState& state) {
  const WideText name = win32::ToWide(fileName);
  if (!name.ok() || name.empty()) return false;
  const std::wstring_view given = name.view();
  const auto separator = [](wchar_t c) { return c == L'\\' || c == L'/'; };
  const bool drive = given.size() >= 2 && given[1] == L':';
  const bool unc = given.size() >= 2 && separator(given[0]) && separator(given[1]);
  const std::wstring_view base(folder.path());
  WideText path;
  if (!drive && !unc && separator(given[0])) {
    path.Append(base.substr(0, RootLength(base)));
  } else if (!drive && !unc) {
    path.Append(base);
    if (!base.empty() && base.back() != L'\\') path.Append(L"\\");
  }
  path.Append(given);
  if (!path.ok()) return false;
  const win32::UniqueHandle file = win32::OpenNamedForAttributes(path.view());
  return file && win32::ReadState(file.get(), state);
}

HXP_RESULT ResultOf(Verdict verdict) {
  switch (verdict) {
    case Verdict::kClean: return RESULT_OK;
    case Verdict::kVirus: return RESULT_VIRUS;
    case Verdict::kNone: return RESULT_FAILED;
  }
  return RESULT_FAILED;
}

}  // namespace

bool EndsTheCure(RunEnd end) {
  // An option line too long for the cure run may fit as a check, but the
  // host's name cannot be passed to the cure as given: nothing is started.
  return end == RunEnd::kNoAnswerFile || end == RunEnd::kLookupFailed || end == RunEnd::kOutOfMemory ||
         end == RunEnd::kOptionLineTooLong;
}

HXP_RESULT CheckFile(std::string_view fileName) {
  const Session session;
  if (!session.ready()) return RESULT_FAILED;
  return ResultOf(Run(session, kCheckOptions, fileName).verdict);
}

HXP_RESULT CureFile(std::string_view fileName) {
  const Session session;
  if (!session.ready()) return RESULT_FAILED;
  FileState before, after;
  const bool seenBefore = ReadFileState(session.folder(), fileName, before);
  const RunOutcome cured = Run(session, kCureOptions, fileName);
  if (EndsTheCure(cured.end)) return RESULT_FAILED;
  // A file gone after the cure changed; the re-check then says what that means.
  const bool changed = seenBefore && !(ReadFileState(session.folder(), fileName, after) && after == before);
  const Verdict recheck = Run(session, kCheckOptions, fileName).verdict;
  if (cured.verdict == Verdict::kVirus && !changed) return RESULT_NOT_CURED;
  return recheck == Verdict::kClean ? ResultOf(cured.verdict) : RESULT_NOT_CURED;
}

}  // namespace tirvex
