// Turns a scan report into a verdict.
//
// The report is 8-bit text read as lines (LF ends a line; a CR is never part
// of a line's text). After the first line holding "Sweeping", the first line
// holding "swept in", ">>> Virus " or "Could not" decides: clean, virus or
// failure, in that order of rank within one line. A 0x1A as the first byte of
// a line ends the report. No verdict means Verdict::kNone.
//
// The reader is fed in chunks of any size and holds no more than a few bytes
// of the current line, so memory stays flat however long a line is. It
// searches the bytes as they come, not line by line, 16 at a time where the
// compiler may use SSE2 (TIRVEX_NO_SSE2 forces the plain loop). It is built
// for speed because a scanner may write reports of any size, and the host
// waits for every byte of it to be read before it gets its verdict.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "bridge/verdict.h"

namespace tirvex {

enum class ReportState { WAIT_START, WAIT_VERDICT };

class ScanReportReader {
 public:
  // Takes the next bytes of the report. Returns true once the verdict is
  // known, after which further input is ignored.
  bool Feed(std::string_view chunk);

  // Ends the input (end of file or a failed read) and gives the result.
  Verdict Finish();

 private:
  static constexpr size_t kTailSize = 9;  // longest marker less one byte

  size_t QuietLines(std::string_view chunk) const;
  size_t ScanLine(std::string_view chunk);
  void ScanSeam(std::string_view piece);
  void KeepTail(std::string_view piece);
  void FindMarkers(std::string_view text);
  void NoteMarkerAt(const char* at, const char* end);
  void EndLine();

  ReportState state_ = ReportState::WAIT_START;
  Verdict result_ = Verdict::kNone;
  bool done_ = false;
  bool at_line_start_ = true;
  // Markers seen in the current line. The clean marker needs no flag: it
  // outranks the others, so finding it decides at once.
  bool has_start_ = false, has_virus_ = false, has_failure_ = false;
  // The last bytes of the current line's text, so that a marker split by a
  // chunk boundary or a dropped CR is still found.
  char tail_[kTailSize] = {};
  size_t tail_size_ = 0;
};

// Reads a whole report through `read(buffer, capacity)`, which returns the
// number of bytes read and 0 at the end or on an error. Stops reading at the
// first verdict.
template <class ReadFn>
Verdict ReadReport(ReadFn&& read, char* buffer, size_t capacity) {
  ScanReportReader reader;
  for (;;) {
    const size_t got = read(buffer, capacity);
    if (got == 0 || reader.Feed(std::string_view(buffer, got))) break;
  }
  return reader.Finish();
}

}  // namespace tirvex
