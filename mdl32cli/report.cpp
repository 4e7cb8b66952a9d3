/*
 * Sends report lines to a main target, a file or standard output, and to an optional second file
 * named by an environment variable. Open picks the target and CopyToCureReport the copy; Line
 * writes to whichever of the two is there.
 */
#include "mdl32cli/report.h"

#include "common/cure_report.h"
#include "scanner/file_io.h"
#include "scanner/report_lines.h"

namespace mdl32cli {

bool Report::Open(const std::string& path, std::string& error) {
  if (path.empty()) {
    // Standard output is not this object's to close, so it goes into target_ alone and not into
    // the owning file_.
    target_ = GetStdHandle(STD_OUTPUT_HANDLE);
    return true;
  }
  file_.reset(CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file_) {
    error = "Could not create the report " + ReportText(path) + " (" + DescribeError(GetLastError()) + ")";
    return false;
  }
  target_ = file_.get();
  return true;
}

void Report::CopyToCureReport() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetEnvironmentVariableW(tirvex::kCureReportVariable, path, MAX_PATH);
  // 0 means unset or empty, MAX_PATH or more that the value did not fit; either way there is no
  // copy.
  if (length == 0 || length >= MAX_PATH) return;
  copy_.reset(CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                          nullptr));
}

void Report::Line(std::string_view text) {
  std::string line(text);
  line += "\r\n";
  DWORD written = 0;
  if (target_ != nullptr && target_ != INVALID_HANDLE_VALUE)
    WriteFile(target_, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  if (copy_) WriteFile(copy_.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

}  // namespace mdl32cli
