// The scan report: where its lines go.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "common/win32/unique_any.h"

namespace mdl32cli {

// Writes CR LF ended lines to the "-p=" file (created anew) or, without a
// name, to standard output. The lines come from report_lines.h.
class Report {
 public:
  // False with the reason in `error` when the file cannot be created.
  bool Open(const std::string& path, std::string& error);
  // Every line also goes to a file made anew in the folder that
  // common/cure_report.h's variable names, when it is set and the file can be
  // made; never to `target` (the file checked or cured), nor to any file that
  // was there. Before Open, so that a report that cannot be made is still
  // said there.
  void CopyToCureReport(const std::string& target);
  void Line(std::string_view text);

 private:
  tirvex::win32::UniqueHandle file_;
  tirvex::win32::UniqueHandle copy_;
  HANDLE target_ = nullptr;
};

}  // namespace mdl32cli
