/*
 * Parses the signature list and runs two streaming matchers over it: one notes which signatures
 * occur, the other cuts them out. The search keeps a short tail of past input between chunks. The
 * cutter keeps the end of its own output in memory, passes the older part to a CutOutput and takes
 * some back when cuts use up what it holds. Both refer to the caller's list, which must outlive
 * them unchanged, since their flags follow its order.
 */
#include "engines/builtin/signatures.h"

#include <algorithm>

#include "scanner/report_lines.h"
#include "scanner/text_lines.h"

namespace mdl32cli {
namespace {

// The cutter writes out all but kHeldLow bytes once it holds kHeldHigh, and
// reads back kHeldLow when a cut leaves it fewer than a signature's length.
constexpr size_t kHeldHigh = 1 << 20;
// Must stay at least kMaxSignatureSize - 1, so that a single refill is enough for the longest
// signature.
constexpr size_t kHeldLow = 256 * 1024;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string CheckName(std::string_view name) {
  if (name.empty()) return "no name";
  if (name.size() > 64) return "name longer than 64 characters";
  // Where char is signed, bytes above 0x7f are negative and fail the first test; where it is
  // unsigned, they fail the second.
  for (char c : name)
    if (c < 0x20 || c > 0x7e || c == '\'' || c == '"') return "name holds a quote or a character that is not printable ASCII";
  if (const std::string_view marker = MarkerIn(name); !marker.empty())
    return "name holds the report word '" + std::string(marker) + "'";
  return {};
}

std::string ParseBytes(std::string_view hex, std::string& problem) {
  std::string bytes;
  size_t i = 0;
  while (i < hex.size()) {
    if (hex[i] == ' ' || hex[i] == '\t') {
      ++i;
      continue;
    }
    const int high = HexDigit(hex[i]);
    // Blanks may stand between pairs but not inside one: "41 42" gives two bytes, while "4 1" and
    // the odd "414" are refused.
    const int low = i + 1 < hex.size() ? HexDigit(hex[i + 1]) : -1;
    if (high < 0 || low < 0) {
      problem = "bytes are not pairs of hex digits";
      return {};
    }
    bytes += static_cast<char>(high * 16 + low);
    i += 2;
  }
  if (bytes.empty()) problem = "no bytes";
  if (bytes.size() > kMaxSignatureSize) problem = "more than " + std::to_string(kMaxSignatureSize) + " bytes";
  return bytes;
}

size_t LongestLessOne(const std::vector<Signature>& signatures) {
  // Starting at 1 makes an empty list give 0 instead of wrapping below zero.
  size_t longest = 1;
  for (const Signature& signature : signatures) longest = std::max(longest, signature.bytes.size());
  return longest - 1;
}

}  // namespace

bool ParseSignatureList(std::string_view text, std::vector<Signature>& signatures, std::string& problem) {
  signatures.clear();
  size_t lineNumber = 0;
  while (!text.empty()) {
    ++lineNumber;
    const std::string_view line = TakeLine(text);
    // The blank test comes first, so front() is not called on an empty line. Skipped lines still
    // count in lineNumber.
    if (line.find_first_not_of(" \t") == std::string_view::npos || line.front() == '#') continue;

    const size_t tab = line.find('\t');
    Signature signature;
    if (tab == std::string_view::npos) {
      problem = "no tab between name and bytes";
    } else {
      problem = CheckName(line.substr(0, tab));
      if (problem.empty()) signature.bytes = ParseBytes(line.substr(tab + 1), problem);
    }
    if (!problem.empty()) {
      problem = "line " + std::to_string(lineNumber) + ": " + problem;
      signatures.clear();
      return false;
    }
    signature.name = std::string(line.substr(0, tab));
    signatures.push_back(std::move(signature));
  }
  return true;
}

SignatureSearch::SignatureSearch(const std::vector<Signature>& signatures)
    : signatures_(signatures), keep_(LongestLessOne(signatures)), found_(signatures.size(), false) {}

void SignatureSearch::Feed(std::string_view chunk) {
  if (signatures_.empty()) return;
  window_.append(chunk);
  for (size_t i = 0; i < signatures_.size(); ++i)
    if (!found_[i] && window_.find(signatures_[i].bytes) != std::string::npos) found_[i] = true;
  // With a longest signature of 4 bytes, 3 are kept: if a chunk ends in its first 3 bytes, the
  // next chunk's first byte completes it. Keeping less would miss matches across chunks.
  if (window_.size() > keep_) window_.erase(0, window_.size() - keep_);
}

bool SignatureSearch::any() const { return std::find(found_.begin(), found_.end(), true) != found_.end(); }

SignatureCutter::SignatureCutter(const std::vector<Signature>& signatures, CutOutput& output)
    : signatures_(signatures), output_(output), keep_(LongestLessOne(signatures)), cut_(signatures.size(), false) {
  // back() needs at least one byte in each signature; ParseSignatureList refuses a line without
  // bytes.
  for (const Signature& signature : signatures)
    endsSignature_[static_cast<unsigned char>(signature.bytes.back())] = true;
}

bool SignatureCutter::Feed(std::string_view chunk) {
  while (!chunk.empty()) {
    // Bytes that end no signature go over in one piece.
    size_t run = 0;
    while (run < chunk.size() && !endsSignature_[static_cast<unsigned char>(chunk[run])]) ++run;
    if (run < chunk.size()) ++run;  // and the one that may end one
    held_.append(chunk.substr(0, run));
    chunk.remove_prefix(run);
    if (endsSignature_[static_cast<unsigned char>(held_.back())] && !CutAtEnd()) return false;
    if (held_.size() >= kHeldHigh) {
      // At exactly 1 MiB held, 768 KiB go out and 256 KiB stay.
      const size_t out = held_.size() - kHeldLow;
      if (!output_.Append(std::string_view(held_).substr(0, out))) return false;
      held_.erase(0, out);
      written_ += out;
    }
  }
  return true;
}

// Cutting "ab" from "aabb": the first b makes "aab", which is cut to "a"; the second makes "ab",
// which is cut to nothing. If several signatures match at the end, the first in the list is cut
// and marked. What remains is an earlier state of the output, so no second look is needed.
bool SignatureCutter::CutAtEnd() {
  for (size_t i = 0; i < signatures_.size(); ++i) {
    const std::string& bytes = signatures_[i].bytes;
    if (held_.size() >= bytes.size() && held_.compare(held_.size() - bytes.size(), bytes.size(), bytes) == 0) {
      held_.resize(held_.size() - bytes.size());
      cut_[i] = true;
      return Refill();
    }
  }
  return true;
}

// A later byte may complete a signature that begins in what was written out.
bool SignatureCutter::Refill() {
  // keep_ bytes are enough for the next byte to complete any signature. With nothing written out,
  // held_ is already the whole output.
  if (held_.size() >= keep_ || written_ == 0) return true;
  const size_t count = static_cast<size_t>(std::min<uint64_t>(written_, kHeldLow));
  std::string back;
  if (!output_.TakeBack(count, back)) return false;
  held_.insert(0, back);
  written_ -= count;
  return true;
}

bool SignatureCutter::Finish() {
  if (held_.empty()) return true;
  if (!output_.Append(held_)) return false;
  written_ += held_.size();
  held_.clear();
  return true;
}

}  // namespace mdl32cli
