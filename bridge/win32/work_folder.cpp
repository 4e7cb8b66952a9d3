#include "bridge/win32/work_folder.h"

#include "bridge/option_line.h"

namespace tirvex::win32 {

bool WorkFolder::Take() {
  const DWORD length = GetCurrentDirectoryW(MAX_PATH, path_);
  if (length == 0 || length >= MAX_PATH) return false;
  DWORD at = length;
  for (DWORD i = 0; i < at; ++i) report_[i] = path_[i];
  if (report_[at - 1] != L'\\') report_[at++] = L'\\';  // only a drive's root ends in one
  for (const char* name = kReportName; *name != '\0'; ++name) {
    if (at + 1 >= MAX_PATH) return false;
    report_[at++] = static_cast<wchar_t>(*name);  // the name is plain ASCII
  }
  report_[at] = L'\0';
  return true;
}

}  // namespace tirvex::win32
