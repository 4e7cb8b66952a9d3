// One scanner run at a time per folder, across every process.
#pragma once

#include <windows.h>

#include "common/win32/unique_any.h"
#include "bridge/win32/work_folder.h"

namespace tirvex::win32 {

// The report has one fixed name in the folder, so two hosts checking files
// with the same current directory would read each other's verdicts. A named
// mutex per folder keeps their runs apart. It is named after the folder
// itself (its volume and file ID), so that every name of one folder (another
// drive letter, the 8.3 name, a junction or link, another letter case) gives
// one lock. Only a folder that cannot be opened is named by its spelling.
//
// Two mutexes of that name are taken, in this order: one in Global\, which
// every session sees, so that a service and a desktop host in one folder keep
// apart; and one in Local\, the session's own, which every host can make,
// also one that may not make Global\ objects (a sandboxed one). A host that
// cannot have the Global\ one is still kept apart from every host of its own
// session, but not from a service: that pair is the one left open.
class FolderLock {
 public:
  FolderLock() = default;
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  ~FolderLock();

  // Waits at most `timeoutMs` in all for the folder. A mutex left abandoned
  // by a host that died mid-run is taken over, once nothing of that host's
  // run can still write the report. False when the Local\ mutex cannot be
  // had, or either one not in time, or the dead host's run not ended in time.
  bool Acquire(const WorkFolder& folder, DWORD timeoutMs);

  // The name for the job of a run under this lock, so that whoever takes
  // the lock over from a host that died finds what is left of its run.
  const wchar_t* runName() const { return runName_; }

 private:
  UniqueHandle global_;
  UniqueHandle local_;
  bool globalOwned_ = false;
  bool localOwned_ = false;
  wchar_t runName_[96] = {};
};

}  // namespace tirvex::win32
