#include "scan_report.h"

#include <algorithm>
#include <cstring>

namespace tirvex {
namespace {

constexpr std::string_view kStartMarker = "Sweeping";
constexpr std::string_view kCleanMarker = "swept in";
constexpr std::string_view kVirusMarker = ">>> Virus ";
constexpr std::string_view kFailureMarker = "Could not";

constexpr char kLineFeed = '\n';
constexpr char kCarriageReturn = '\r';
constexpr char kEndMark = '\x1A';

bool Holds(std::string_view text, std::string_view marker) {
  return text.find(marker) != std::string_view::npos;
}

}  // namespace

bool ScanReportReader::Feed(std::string_view chunk) {
  while (!chunk.empty() && !done_) {
    if (at_line_start_) {
      if (chunk.front() == kEndMark) {
        done_ = true;  // the report ends here; result stays RESULT_FAILED
        break;
      }
      at_line_start_ = false;
    }
    const void* lf = std::memchr(chunk.data(), kLineFeed, chunk.size());
    if (lf == nullptr) {
      ScanLineText(chunk);
      break;
    }
    const size_t length = static_cast<size_t>(static_cast<const char*>(lf) - chunk.data());
    ScanLineText(chunk.substr(0, length));
    if (done_) break;
    EndLine();
    at_line_start_ = true;
    chunk.remove_prefix(length + 1);
  }
  return done_;
}

HXP_RESULT ScanReportReader::Finish() {
  if (!done_) EndLine();  // a last line without a line end still counts
  done_ = true;
  return result_;
}

// Line text arrives in pieces; CRs are dropped and the bytes on both sides
// of one join up, so the pieces between CRs are scanned as one run.
void ScanReportReader::ScanLineText(std::string_view text) {
  while (!text.empty() && !done_) {
    const void* cr = std::memchr(text.data(), kCarriageReturn, text.size());
    const size_t length =
        cr ? static_cast<size_t>(static_cast<const char*>(cr) - text.data()) : text.size();
    ScanPiece(text.substr(0, length));
    text.remove_prefix(cr ? length + 1 : length);
  }
}

void ScanReportReader::ScanPiece(std::string_view piece) {
  if (piece.empty()) return;
  // In the start line nothing but "Sweeping" counts, and once found the rest
  // of the line is irrelevant.
  if (state_ == ReportState::WAIT_START && has_start_) return;

  if (tail_size_ > 0) {  // a marker may straddle the seam
    char seam[2 * kTailSize];
    const size_t head = std::min(piece.size(), kTailSize);
    std::memcpy(seam, tail_, tail_size_);
    std::memcpy(seam + tail_size_, piece.data(), head);
    FindMarkers(std::string_view(seam, tail_size_ + head));
    if (done_) return;
  }
  FindMarkers(piece);

  // Keep the last bytes of the line seen so far.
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

void ScanReportReader::FindMarkers(std::string_view text) {
  if (state_ == ReportState::WAIT_START) {
    has_start_ = has_start_ || Holds(text, kStartMarker);
    return;
  }
  if (Holds(text, kCleanMarker)) {  // outranks everything: decided at once
    result_ = RESULT_OK;
    done_ = true;
    return;
  }
  has_virus_ = has_virus_ || Holds(text, kVirusMarker);
  has_failure_ = has_failure_ || Holds(text, kFailureMarker);
}

void ScanReportReader::EndLine() {
  if (state_ == ReportState::WAIT_START) {
    if (has_start_) state_ = ReportState::WAIT_VERDICT;
  } else if (has_virus_ || has_failure_) {
    result_ = has_virus_ ? RESULT_VIRUS : RESULT_FAILED;
    done_ = true;
  }
  has_start_ = has_virus_ = has_failure_ = false;
  tail_size_ = 0;
}

}  // namespace tirvex
