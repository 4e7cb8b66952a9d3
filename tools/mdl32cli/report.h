// The scan report: the lines the plug-in reads back.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "scanner/win32/unique_any.h"

namespace mdl32cli {

// Writes CR LF ended lines to the "-p=" file (created anew) or, without a
// name, to standard output.
class Report {
 public:
  // False with the reason in `error` when the file cannot be created.
  bool Open(const std::string& path, std::string& error);
  void Line(std::string_view text);

 private:
  tirvex::win32::UniqueHandle file_;
  HANDLE target_ = nullptr;
};

// A path or reason as it may appear inside a report line: control bytes
// become '?', and so does the blank of "swept in", which would make a virus
// or failure line read as the clean summary.
std::string ReportText(std::string_view text);

}  // namespace mdl32cli
