/*
 * Writes report lines through `target_`, which Open points at standard output or at the file held
 * by `file_`; ReportText prepares outside text for use in a line.
 */
#include "tools/mdl32cli/report.h"

#include "tools/mdl32cli/file_io.h"

namespace mdl32cli {

bool Report::Open(const std::string& path, std::string& error) {
  if (path.empty()) {
    // Standard output is only borrowed, so it is not put into `file_`.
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

// Without a usable target, as before Open, the line is dropped.
void Report::Line(std::string_view text) {
  std::string line(text);
  line += "\r\n";
  DWORD written = 0;
  if (target_ != nullptr && target_ != INVALID_HANDLE_VALUE)
    WriteFile(target_, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

std::string ReportText(std::string_view text) {
  std::string safe(text);
  for (char& c : safe)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  // The changed text no longer matches, so the search can resume at the same place.
  for (size_t at = safe.find("swept in"); at != std::string::npos; at = safe.find("swept in", at))
    safe[at + 5] = '?';
  return safe;
}

}  // namespace mdl32cli
