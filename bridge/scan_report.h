// Turns a scan report into a verdict.
//
// The report is 8-bit text read as lines (LF ends a line; a CR is never part
// of a line's text). After the first line holding "Sweeping", the first line
// holding "swept in", ">>> Virus " or "Could not" decides: clean, virus or
// failure, in that order of rank within one line. A 0x1A as the first byte of
// a line ends the report. No verdict means Verdict::kNone.
//
// Beside the verdict it gives the line that decided it: which marker decided
// and a copy of the line's first bytes, for the people who read why.
//
// The reader is fed in chunks of any size and holds no more than a few bytes
// of the current line and that bounded copy, so memory stays flat however
// long a line is. It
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

// Which marker decided: kFailure is a "Could not" line (no verdict); kNone
// means no line decided (no start line, no verdict line, an end mark).
enum class LineKind { kNone, kClean, kVirus, kFailure };

// The deciding line's text (CRs dropped), at most kCapacity bytes of it. The
// reader stops at the clean marker that decides, so a clean line's copy ends
// with the line's first clean marker. The copy is a fixed buffer in the
// reader: the plug-in allocates nothing it need not.
struct DecidingLine {
  static constexpr size_t kCapacity = 1024;
  LineKind kind = LineKind::kNone;
  char text[kCapacity] = {};
  size_t size = 0;
  bool cut = false;  // the text read of the line goes on past the copy

  std::string_view view() const { return std::string_view(text, size); }
};

class ScanReportReader {
 public:
  ScanReportReader() = default;
  // A reader that starts in `start`: WAIT_VERDICT reads lines as the ones
  // after a start line, for a report's lines after its verdict.
  explicit ScanReportReader(ReportState start) : state_(start) {}

  // Takes the next bytes of the report. Returns true once the verdict is
  // known, after which further input is ignored.
  bool Feed(std::string_view chunk);

  // Ends the input (end of file or a failed read) and gives the result.
  Verdict Finish();

  // The line that decided, once Feed() has returned true or Finish() has
  // been called.
  const DecidingLine& deciding_line() const { return line_; }

 private:
  static constexpr size_t kTailSize = 9;  // longest marker less one byte

  size_t QuietLines(std::string_view chunk) const;
  size_t ScanLine(std::string_view chunk);
  void ScanSeam(std::string_view piece);
  void KeepTail(std::string_view piece);
  void FindMarkers(std::string_view text);
  void NoteMarkerAt(const char* at, const char* end);
  void EndLine();
  void CopyText(std::string_view text);
  void DecideClean();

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
  // The current line's first bytes after the start line: the deciding
  // line's copy once a verdict is known.
  DecidingLine line_;
};

// Reads a whole report through `read(buffer, capacity)`, which returns the
// number of bytes read and 0 at the end or on an error. Stops reading at the
// first verdict. With `deciding`, the line that decided goes there.
template <class ReadFn>
Verdict ReadReport(ReadFn&& read, char* buffer, size_t capacity, DecidingLine* deciding = nullptr) {
  ScanReportReader reader;
  for (;;) {
    const size_t got = read(buffer, capacity);
    if (got == 0 || reader.Feed(std::string_view(buffer, got))) break;
  }
  const Verdict verdict = reader.Finish();
  if (deciding) *deciding = reader.deciding_line();
  return verdict;
}

}  // namespace tirvex
