#include "bridge/scan_report.h"

#include <algorithm>
#include <cstring>

#include "bridge/scanner_protocol.h"

#if defined(__SSE2__) && !defined(TIRVEX_NO_SSE2)
#define TIRVEX_SSE2 1
#include <emmintrin.h>
#endif

namespace tirvex {
namespace {


constexpr char kLineFeed = '\n';
constexpr char kCarriageReturn = '\r';
constexpr char kEndMark = '\x1A';

enum class Marker { kNone, kStart, kClean, kVirus, kFailure };

bool StartsWith(const char* at, const char* end, std::string_view marker) {
  return static_cast<size_t>(end - at) >= marker.size() &&
         std::memcmp(at, marker.data(), marker.size()) == 0;
}

// The marker of the state's set that starts at `at` and ends before `end`.
Marker MarkerAt(const char* at, const char* end, ReportState state) {
  if (state == ReportState::WAIT_START)
    return StartsWith(at, end, kStartMarker) ? Marker::kStart : Marker::kNone;
  switch (*at) {
    case 's': return StartsWith(at, end, kCleanMarker) ? Marker::kClean : Marker::kNone;
    case '>': return StartsWith(at, end, kVirusMarker) ? Marker::kVirus : Marker::kNone;
    case 'C': return StartsWith(at, end, kFailureMarker) ? Marker::kFailure : Marker::kNone;
    default: return Marker::kNone;
  }
}

// The raw bytes are searched as they are, not line by line. Markers hold no
// CR, LF or 0x1A, so a marker found in the raw bytes is one in a line's text.
// Only these places ("events") need a closer look:
//  - a marker of the state's set;
//  - a CR that joins the bytes on both sides: one not followed by LF, or one
//    at the end, where the next byte is not known yet;
//  - when passing over whole lines (kSkipLines), an 0x1A right after an LF;
//  - within a line (kInLine), its LF.
enum class Search { kSkipLines, kInLine };

// The event at `at` (for LF 0x1A the position of the 0x1A), or null.
const char* EventAt(const char* at, const char* end, ReportState state, Search search) {
  switch (*at) {
    case kCarriageReturn:
      return at + 1 == end || at[1] != kLineFeed ? at : nullptr;
    case kLineFeed:
      if (search == Search::kInLine) return at;
      return at + 1 != end && at[1] == kEndMark ? at + 1 : nullptr;
    default:
      return MarkerAt(at, end, state) != Marker::kNone ? at : nullptr;
  }
}

// Bytes that may begin an event, per state.
struct EventStarts {
  bool in[2][256] = {};
  constexpr EventStarts() {
    for (int set = 0; set < 2; ++set) {
      in[set][static_cast<unsigned char>(kCarriageReturn)] = true;
      in[set][static_cast<unsigned char>(kLineFeed)] = true;
    }
    in[0][static_cast<unsigned char>(kStartMarker[0])] = true;
    in[1][static_cast<unsigned char>(kCleanMarker[0])] = true;
    in[1][static_cast<unsigned char>(kVirusMarker[0])] = true;
    in[1][static_cast<unsigned char>(kFailureMarker[0])] = true;
  }
};
constexpr EventStarts kEventStarts;

const char* FindEventScalar(const char* p, const char* end, ReportState state, Search search) {
  const bool* starts = kEventStarts.in[state == ReportState::WAIT_START ? 0 : 1];
  for (; p < end; ++p) {
    if (!starts[static_cast<unsigned char>(*p)]) continue;
    if (const char* event = EventAt(p, end, state, search)) return event;
  }
  return end;
}

#if TIRVEX_SSE2
// Sixteen positions at a time: a cheap test that every event passes (the
// first byte of each marker and one more of its bytes; CR and LF exactly),
// then EventAt on the few positions that pass.
template <ReportState kState, Search kSearch>
const char* FindEventSse2(const char* p, const char* end) {
  const auto load = [](const char* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  };
  const auto is = [](__m128i bytes, char c) { return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c)); };
  // The loads reach 8 bytes past the block.
  for (; end - p >= 16 + 8; p += 16) {
    const __m128i b0 = load(p), b1 = load(p + 1), b7 = load(p + 7);
    __m128i hit = _mm_andnot_si128(is(b1, kLineFeed), is(b0, kCarriageReturn));
    if (kSearch == Search::kInLine) {
      hit = _mm_or_si128(hit, is(b0, kLineFeed));
    } else {
      hit = _mm_or_si128(hit, _mm_and_si128(is(b0, kLineFeed), is(b1, kEndMark)));
    }
    if (kState == ReportState::WAIT_START) {
      hit = _mm_or_si128(hit, _mm_and_si128(is(b0, 'S'), is(b7, 'g')));  // "Sweeping"
    } else {
      const __m128i b8 = load(p + 8);
      hit = _mm_or_si128(hit, _mm_and_si128(is(b0, 's'), is(b7, 'n')));  // "swept in"
      hit = _mm_or_si128(hit, _mm_and_si128(is(b0, '>'), is(b1, '>')));  // ">>> Virus "
      hit = _mm_or_si128(hit, _mm_and_si128(is(b0, 'C'), is(b8, 't')));  // "Could not"
    }
    for (unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit)); mask != 0;
         mask &= mask - 1) {
      if (const char* event = EventAt(p + __builtin_ctz(mask), end, kState, kSearch))
        return event;
    }
  }
  return FindEventScalar(p, end, kState, kSearch);
}
#endif

// The first event in [p, end), or `end`.
const char* FindEvent(const char* p, const char* end, ReportState state, Search search) {
#if TIRVEX_SSE2
  using S = ReportState;
  if (search == Search::kSkipLines) {
    return state == S::WAIT_START ? FindEventSse2<S::WAIT_START, Search::kSkipLines>(p, end)
                                  : FindEventSse2<S::WAIT_VERDICT, Search::kSkipLines>(p, end);
  }
  return state == S::WAIT_START ? FindEventSse2<S::WAIT_START, Search::kInLine>(p, end)
                                : FindEventSse2<S::WAIT_VERDICT, Search::kInLine>(p, end);
#else
  return FindEventScalar(p, end, state, search);
#endif
}

}  // namespace

bool ScanReportReader::Feed(std::string_view chunk) {
  while (!chunk.empty() && !done_) {
    if (at_line_start_) {
      if (chunk.front() == kEndMark) {
        done_ = true;  // the report ends here; result stays Verdict::kNone
        break;
      }
      // Whole lines without an event change nothing: pass over them at once.
      const size_t skip = QuietLines(chunk);
      if (skip > 0) {
        chunk.remove_prefix(skip);
        continue;  // a line starts again: check for the end mark
      }
      at_line_start_ = false;
    }
    chunk.remove_prefix(ScanLine(chunk));
  }
  return done_;
}

Verdict ScanReportReader::Finish() {
  if (!done_) EndLine();  // a last line without a line end still counts
  done_ = true;
  return result_;
}

// `chunk` begins a line. Returns the length of the lines before the one
// holding the first event, or before the chunk's last line, which may go on
// in the next chunk.
size_t ScanReportReader::QuietLines(std::string_view chunk) const {
  const char* const begin = chunk.data();
  const char* line = FindEvent(begin, begin + chunk.size(), state_, Search::kSkipLines);
  while (line > begin && line[-1] != kLineFeed) --line;
  return static_cast<size_t>(line - begin);
}

// The current line goes on at the start of `chunk`: reads it up to its LF,
// or all of the chunk. Returns the bytes used.
size_t ScanReportReader::ScanLine(std::string_view chunk) {
  const char* const begin = chunk.data();
  const char* const end = begin + chunk.size();
  const char* piece = begin;  // text since the last dropped CR
  while (!done_) {
    // Markers inside the piece are found on the way to its end; markers
    // reaching into it from before are left to ScanSeam.
    const char* at = FindEvent(piece, end, state_, Search::kInLine);
    while (at != end && *at != kLineFeed && *at != kCarriageReturn) {
      NoteMarkerAt(at, end);
      if (done_) {  // a clean marker in this piece: its text so far is the line's
        CopyText(std::string_view(piece, static_cast<size_t>(at - piece) + kCleanMarker.size()));
        DecideClean();
        return chunk.size();
      }
      at = FindEvent(at + 1, end, state_, Search::kInLine);
    }
    // A CR right before the LF belongs to the line end: not text.
    const bool line_ends = at != end && *at == kLineFeed;
    const char* text_end = line_ends && at > piece && at[-1] == kCarriageReturn ? at - 1 : at;
    const std::string_view text(piece, static_cast<size_t>(text_end - piece));
    ScanSeam(text);
    CopyText(text);
    if (done_) {  // a clean marker across the seam, ending in this text
      DecideClean();
      return chunk.size();
    }
    KeepTail(text);
    if (at == end) return chunk.size();
    if (line_ends) {
      EndLine();
      at_line_start_ = true;
      return static_cast<size_t>(at + 1 - begin);
    }
    piece = at + 1;  // a CR is dropped; the text on both sides joins up
  }
  return chunk.size();
}

// A marker may straddle the seam between the text kept from before (tail_)
// and this piece.
void ScanReportReader::ScanSeam(std::string_view piece) {
  if (piece.empty() || tail_size_ == 0) return;
  if (state_ == ReportState::WAIT_START && has_start_) return;  // nothing else counts
  char seam[2 * kTailSize];
  const size_t head = std::min(piece.size(), kTailSize);
  std::memcpy(seam, tail_, tail_size_);
  std::memcpy(seam + tail_size_, piece.data(), head);
  FindMarkers(std::string_view(seam, tail_size_ + head));
}

// Keeps the last bytes of the line's text seen so far.
void ScanReportReader::KeepTail(std::string_view piece) {
  if (piece.size() >= kTailSize) {
    std::memcpy(tail_, piece.data() + piece.size() - kTailSize, kTailSize);
    tail_size_ = kTailSize;
  } else {
    const size_t keep = std::min(tail_size_, kTailSize - piece.size());
    std::memmove(tail_, tail_ + tail_size_ - keep, keep);
    std::memcpy(tail_ + keep, piece.data(), piece.size());
    tail_size_ = keep + piece.size();
  }
}

// `text` is line text (no CR, no LF), so every event in it is a marker.
void ScanReportReader::FindMarkers(std::string_view text) {
  const char* const end = text.data() + text.size();
  for (const char* at = text.data(); !done_; ++at) {
    at = FindEvent(at, end, state_, Search::kInLine);
    if (at == end) break;
    NoteMarkerAt(at, end);
  }
}

void ScanReportReader::NoteMarkerAt(const char* at, const char* end) {
  switch (MarkerAt(at, end, state_)) {
    case Marker::kStart: has_start_ = true; break;
    case Marker::kClean:  // outranks everything: decided at once
      result_ = Verdict::kClean;
      done_ = true;
      break;
    case Marker::kVirus: has_virus_ = true; break;
    case Marker::kFailure: has_failure_ = true; break;
    case Marker::kNone: break;
  }
}

void ScanReportReader::EndLine() {
  if (state_ == ReportState::WAIT_START) {
    if (has_start_) state_ = ReportState::WAIT_VERDICT;
  } else if (has_virus_ || has_failure_) {
    result_ = has_virus_ ? Verdict::kVirus : Verdict::kNone;
    line_.kind = has_virus_ ? LineKind::kVirus : LineKind::kFailure;
    done_ = true;
    return;
  }
  has_start_ = has_virus_ = has_failure_ = false;
  tail_size_ = 0;
  line_.size = 0;
  line_.cut = false;
}

// Only lines after the start line can decide, so only theirs are copied.
void ScanReportReader::CopyText(std::string_view text) {
  if (state_ != ReportState::WAIT_VERDICT) return;
  const size_t room = DecidingLine::kCapacity - line_.size;
  const size_t copied = std::min(room, text.size());
  std::memcpy(line_.text + line_.size, text.data(), copied);
  line_.size += copied;
  if (copied < text.size()) line_.cut = true;
}

// Where the clean marker that decided was found depends on how the input
// was cut into chunks; the first one in the line does not, so the copy ends
// there. Past the copy it ends where the copy does.
void ScanReportReader::DecideClean() {
  line_.kind = LineKind::kClean;
  const size_t at = line_.view().find(kCleanMarker);
  if (at == std::string_view::npos) {
    line_.cut = true;
    return;
  }
  line_.size = at + kCleanMarker.size();
  line_.cut = false;
}

}  // namespace tirvex
