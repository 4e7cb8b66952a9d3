/*
 * Turns server marks into the state file's text and back, and derives the order of tries from
 * them. Nothing here touches a file or a clock: callers pass the text and `now`. Writer and parser
 * share the prefixes and limits below, so a change to one needs the same change in the other, or
 * the next check ignores the whole file.
 */
#include "engines/clamd/server_state.h"

#include "scanner/text_lines.h"

namespace mdl32cli {
namespace {

constexpr std::string_view kHeader = "mdl32cli clamd state 1";
constexpr std::string_view kHeaderWithRefusals = "mdl32cli clamd state 2";
constexpr std::string_view kList = "list ";
constexpr std::string_view kMark = "mark ";
constexpr std::string_view kRefused = "refused ";

// substr cuts at the end of `text`, so a text shorter than `start` just compares unequal.
bool StartsWith(std::string_view text, std::string_view start) { return text.substr(0, start.size()) == start; }

// Digits only, at most 19 of them, from the front of `text`.
bool TakeNumber(std::string_view& text, uint64_t& value) {
  // 19 digits stay below 2^64, so `value` cannot overflow; a 20th digit fails the test for the
  // space.
  size_t digits = 0;
  value = 0;
  while (digits < text.size() && digits < 19 && text[digits] >= '0' && text[digits] <= '9')
    value = value * 10 + static_cast<uint64_t>(text[digits++] - '0');
  // The space is required and taken too: "1 1797400000 no connection" gives 1 and leaves
  // "1797400000 no connection".
  if (digits == 0 || digits == text.size() || text[digits] != ' ') return false;
  text.remove_prefix(digits + 1);
  return true;
}

// `text` is digits only, 1 to 19 of them.
bool WholeNumber(std::string_view text, uint64_t& value) {
  if (text.empty() || text.size() > 19) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  return true;
}

bool Printable(std::string_view text) {
  // Bytes from 0x80 fail whether char is signed (below 0x20) or unsigned (above 0x7e).
  for (char c : text)
    if (c < 0x20 || c > 0x7e) return false;
  return true;
}

}  // namespace

std::string ServerListText(const std::vector<ServerAddress>& servers) {
  std::string list;
  for (const ServerAddress& server : servers) list += (list.empty() ? "" : ",") + server.text;
  return list;
}

// Line feeds become '?' too, as one would split the mark's line, and an empty reason becomes "?",
// because the parser rejects a file with an empty one.
std::string StateReason(std::string_view why) {
  std::string reason(why.substr(0, kMaxReasonSize));
  for (char& c : reason)
    if (c < 0x20 || c > 0x7e) c = '?';
  return reason.empty() ? "?" : reason;
}

bool ParseServerMarks(std::string_view text, std::string_view list, size_t count, uint64_t now,
                      uint64_t retryAfter, ServerMarks& marks) {
  marks.assign(count, ServerMark());
  // Lines are collected here and reach `marks` only once the whole text has passed.
  ServerMarks read(count);
  const auto ignore = [&] {
    marks.assign(count, ServerMark());
    return false;
  };
  // A file cut off in the middle of a line lacks the last LF and is ignored.
  if (text.size() > kMaxStateSize || text.empty() || text.back() != '\n') return ignore();
  const std::string_view header = TakeLine(text);
  if (header != kHeader && header != kHeaderWithRefusals) return ignore();
  const std::string_view listLine = TakeLine(text);
  if (listLine.substr(0, kList.size()) != kList || listLine.substr(kList.size()) != list) return ignore();
  std::vector<bool> refusalRead(count, false);
  while (!text.empty()) {
    std::string_view line = TakeLine(text);
    // Under the version 1 header a "refused" line falls through to the "mark" test, which rejects
    // the file.
    if (header == kHeaderWithRefusals && StartsWith(line, kRefused)) {
      line.remove_prefix(kRefused.size());
      uint64_t index = 0, until = 0, size = 0;
      if (!TakeNumber(line, index) || !TakeNumber(line, until)) return ignore();
      if (!WholeNumber(line, size) || size == 0) return ignore();
      // With `now` 1797400000, an `until` above 1797403600 is rejected, so a clock set back cannot
      // prolong a refusal beyond the hour.
      if (index >= count || refusalRead[index] || until > now + kSizeRefusalSeconds) return ignore();
      refusalRead[index] = true;
      read[index].refusedSize = size;
      read[index].refusedUntil = until;
      continue;
    }
    if (!StartsWith(line, kMark)) return ignore();
    line.remove_prefix(kMark.size());
    uint64_t index = 0, until = 0;
    if (!TakeNumber(line, index) || !TakeNumber(line, until)) return ignore();
    // A reason already stored means a second mark for this server; that works because the next
    // line lets no empty reason in.
    if (index >= count || !read[index].reason.empty() || until > now + retryAfter) return ignore();
    if (line.empty() || line.size() > kMaxReasonSize || !Printable(line)) return ignore();
    read[index].until = until;
    read[index].reason = std::string(line);
  }
  // The failure and the refusal run out independently, so one may be dropped while the other
  // stays.
  for (ServerMark& mark : read) {
    if (!mark.Marked(now)) {
      mark.until = 0;
      mark.reason.clear();
    }
    if (mark.refusedUntil <= now) mark.refusedSize = mark.refusedUntil = 0;
  }
  marks = std::move(read);
  return true;
}

std::string FormatServerMarks(std::string_view list, const ServerMarks& marks, uint64_t now) {
  std::string lines;
  // The header depends on whether a refusal is still in force, so it is put in front after the
  // loop.
  bool refusals = false;
  for (size_t i = 0; i < marks.size(); ++i) {
    if (marks[i].Marked(now))
      lines += std::string(kMark) + std::to_string(i) + " " + std::to_string(marks[i].until) + " " +
               StateReason(marks[i].reason) + "\n";
    if (marks[i].refusedSize > 0 && marks[i].refusedUntil > now) {
      refusals = true;
      lines += std::string(kRefused) + std::to_string(i) + " " + std::to_string(marks[i].refusedUntil) + " " +
               std::to_string(marks[i].refusedSize) + "\n";
    }
  }
  // Without refusals, the version that every scanner reads.
  return std::string(refusals ? kHeaderWithRefusals : kHeader) + "\n" + std::string(kList) + std::string(list) +
         "\n" + lines;
}

// Each index lands in exactly one of the two passes. With 3 servers, `first` 2 and server 0
// marked, the walk is 2, 0, 1 and the result 2, 1, 0. A `count` of 0 never reaches the modulo, and
// `size` 0 matches no refusal.
std::vector<size_t> TryOrder(size_t count, size_t first, const ServerMarks& marks, uint64_t now, uint64_t size) {
  std::vector<size_t> order;
  order.reserve(count);
  for (int pass = 0; pass < 2; ++pass)
    for (size_t step = 0; step < count; ++step) {
      const size_t index = (first + step) % count;
      // Servers beyond the end of `marks` count as up.
      const bool marked = index < marks.size() && marks[index].MarkedFor(size, now);
      if (marked == (pass == 1)) order.push_back(index);
    }
  return order;
}

}  // namespace mdl32cli
