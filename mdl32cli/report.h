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
  void Line(std::string_view text);

 private:
  tirvex::win32::UniqueHandle file_;
  HANDLE target_ = nullptr;
};

}  // namespace mdl32cli
