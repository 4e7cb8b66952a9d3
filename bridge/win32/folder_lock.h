// One scanner run at a time per folder, across every process.
#pragma once

#include <windows.h>

#include "common/win32/unique_any.h"
#include "bridge/win32/work_folder.h"

namespace tirvex::win32 {

// The report has one fixed name in the folder, so two hosts checking files
// with the same current directory would read each other's verdicts. A named
// mutex per folder keeps their runs apart. Its name comes from the folder's
// full path, upper-cased and with one kind of separator, hashed so that any
// length fits.
class FolderLock {
 public:
  FolderLock() = default;
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  ~FolderLock();

  // Waits at most `timeoutMs` for the folder. A mutex left abandoned by a
  // host that died mid-run is taken over. False when the mutex cannot be had.
  bool Acquire(const WorkFolder& folder, DWORD timeoutMs);

 private:
  UniqueHandle mutex_;
  bool owned_ = false;
};

}  // namespace tirvex::win32
