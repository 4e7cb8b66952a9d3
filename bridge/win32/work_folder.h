// The folder a check runs in: the host's current directory, taken once.
#pragma once

#include <windows.h>

namespace tirvex::win32 {

// Another thread of the host may change the current directory at any moment
// (file dialogs do), so a check takes its full path once and from then on
// removes, has written and reads the report by full path, and starts the
// scanner in that folder. Names are kept in UTF-16, so a folder whose name
// the ANSI code page cannot hold works as well as any other.
class WorkFolder {
 public:
  // False when the current directory cannot be had, or is too long for the
  // report's full path.
  bool Take();

  const wchar_t* path() const { return path_; }
  const wchar_t* report() const { return report_; }  // the folder's "tirvex.log"

 private:
  wchar_t path_[MAX_PATH] = {};
  wchar_t report_[MAX_PATH] = {};
};

}  // namespace tirvex::win32
