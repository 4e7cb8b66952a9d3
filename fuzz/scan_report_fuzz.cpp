// Fuzz target of the report reader: the streaming reader, fed the input in
// chunks of pseudo-random sizes, must give the same result and the same
// deciding line as the plain reader below, which holds the whole input and
// splits it into lines.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/scan_report.h"
#include "fuzz/seeded_random.h"

namespace {

using fuzz::Hash;
using fuzz::Rng;

struct Reading {
  tirvex::Verdict verdict = tirvex::Verdict::kNone;
  tirvex::LineKind kind = tirvex::LineKind::kNone;
  std::string text;  // the deciding line's copy
  bool cut = false;
};

bool operator==(const Reading& a, const Reading& b) {
  return a.verdict == b.verdict && a.kind == b.kind && a.text == b.text && a.cut == b.cut;
}

// The deciding line's copy: its first bytes, for a clean line only up to
// the end of its first clean marker.
Reading Decided(tirvex::Verdict verdict, tirvex::LineKind kind, const std::string& line) {
  constexpr size_t kCapacity = tirvex::DecidingLine::kCapacity;
  size_t end = line.size();
  if (kind == tirvex::LineKind::kClean) end = line.find("swept in") + 8;
  return {verdict, kind, line.substr(0, std::min(end, kCapacity)), end > kCapacity};
}

// Kept apart from the streaming reader on purpose: the obvious way, with no
// regard for speed or memory.
Reading ReferenceRead(std::string_view input) {
  // A 0x1A as the first byte of the file or right after an LF ends the report.
  for (size_t i = 0; i < input.size(); ++i) {
    if (input[i] == '\x1A' && (i == 0 || input[i - 1] == '\n')) {
      input = input.substr(0, i);
      break;
    }
  }
  std::vector<std::string> lines;
  size_t from = 0;
  while (from < input.size()) {
    size_t lf = input.find('\n', from);
    if (lf == std::string_view::npos) lf = input.size();
    std::string line;
    for (const char c : input.substr(from, lf - from))
      if (c != '\r') line += c;  // a CR is never part of a line's text
    lines.push_back(line);
    from = lf + 1;
  }
  bool started = false;
  for (const std::string& line : lines) {
    const auto holds = [&line](const char* marker) { return line.find(marker) != std::string::npos; };
    if (!started) {
      started = holds("Sweeping");
      continue;
    }
    using tirvex::LineKind, tirvex::Verdict;
    if (holds("swept in")) return Decided(Verdict::kClean, LineKind::kClean, line);
    if (holds(">>> Virus ")) return Decided(Verdict::kVirus, LineKind::kVirus, line);
    if (holds("Could not")) return Decided(Verdict::kNone, LineKind::kFailure, line);
  }
  return {};
}

Reading ReadingOf(tirvex::Verdict verdict, const tirvex::DecidingLine& line) {
  return {verdict, line.kind, std::string(line.view()), line.cut};
}

// Feeds the input in chunks whose sizes `next_size` gives. Every chunk is
// copied to the very end of an allocation, so that a read past the end of a
// chunk is caught by AddressSanitizer.
template <class NextSize>
Reading StreamRead(const uint8_t* data, size_t size, NextSize&& next_size) {
  tirvex::ScanReportReader reader;
  const std::unique_ptr<char[]> buffer(new char[size + 1]);
  char* const buffer_end = buffer.get() + size + 1;
  size_t offset = 0;
  bool done = false;
  while (offset < size) {
    size_t n = next_size();
    if (n < 1) n = 1;
    if (n > size - offset) n = size - offset;
    char* const chunk = buffer_end - n;
    std::memcpy(chunk, data + offset, n);
    const bool now_done = reader.Feed(std::string_view(chunk, n));
    if (done && !now_done) __builtin_trap();  // once decided, it stays decided
    done = now_done;
    offset += n;
    if (done && (Hash(data, offset) & 1)) break;  // the plug-in stops reading here
  }
  const tirvex::Verdict verdict = reader.Finish();
  return ReadingOf(verdict, reader.deciding_line());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Reading expected =
      ReferenceRead(std::string_view(reinterpret_cast<const char*>(data), size));

  Rng rng{Hash(data, size) | 1};
  const uint64_t mode = rng.Next();
  const auto random_size = [&rng, mode]() -> size_t {
    // Mostly small chunks, so that markers, CRs and line starts fall on
    // chunk boundaries; now and then a big one for the bulk search.
    switch (rng.Next() % 8) {
      case 0: return 1;
      case 1: return 1 + rng.Next() % 4;
      case 2: return 8 + rng.Next() % 4;  // about a marker's length
      case 3: return 15 + rng.Next() % 3; // about a 16-byte block
      case 4: return 1 + rng.Next() % 64;
      case 5: return 1 + rng.Next() % 300;
      default: return 1 + rng.Next() % ((mode & 1) ? 33 : 4096);
    }
  };
  if (!(StreamRead(data, size, [size] { return size; }) == expected)) __builtin_trap();
  if (!(StreamRead(data, size, random_size) == expected)) __builtin_trap();
  // Byte by byte is slow; the random sizes above cover long inputs.
  if (size <= 1024 && !(StreamRead(data, size, [] { return size_t{1}; }) == expected))
    __builtin_trap();

  // The ReadReport loop the plug-in uses, with short reads.
  size_t offset = 0;
  char buffer[64];
  tirvex::DecidingLine line;
  const tirvex::Verdict looped = tirvex::ReadReport(
      [&](char* into, size_t capacity) {
        size_t n = 1 + rng.Next() % capacity;
        if (n > size - offset) n = size - offset;
        std::memcpy(into, data + offset, n);
        offset += n;
        return n;
      },
      buffer, sizeof buffer, &line);
  if (!(ReadingOf(looped, line) == expected)) __builtin_trap();
  return 0;
}
