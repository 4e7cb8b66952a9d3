// Made-up scan reports for the benchmarks: one in the shape the scanner
// writes (a start line, one line per file, the verdict on the last line) and
// one whose verdict sits at the end of a single huge line.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace tirvex::bench {

enum class ReportShape { kManyLines, kOneLine };

// Calls `sink(const std::string&)` with consecutive pieces of a report of
// about `size` bytes (a little less rather than more; never more than a line
// over), CR LF line ends, the clean verdict last.
template <class Sink>
void GenerateReport(ReportShape shape, size_t size, Sink&& sink) {
  static const char* const kDirs[] = {"", "Mail\\2023\\", "Build\\obj\\Release\\", "Scans\\",
                                      "Archive\\old projects\\", "Photos\\"};
  static const char* const kExts[] = {"dat", "doc", "exe", "zip", "txt", "dll", "jpg"};
  static const char* const kStatus[] = {"OK", "OK", "OK", "OK", "archive, 12 entries OK",
                                        "packed, OK", "encrypted, skipped"};
  const std::string head = "Tirvex command-line scanner 1.0\r\n\r\nSweeping C:\\Data\\Projects\r\n";
  const char* const separator = shape == ReportShape::kManyLines ? "\r\n" : "; ";

  std::string piece = head;
  size_t written = 0;
  size_t files = 0;
  char line[160];
  for (;;) {
    const int n = std::snprintf(line, sizeof line, "C:\\Data\\Projects\\%sfile%06zu.%s  %s%s",
                                kDirs[files % 6], files, kExts[(files * 7 + files / 5) % 7],
                                kStatus[(files / 3) % 7], separator);
    if (written + piece.size() + static_cast<size_t>(n) + 64 > size) break;
    piece.append(line, static_cast<size_t>(n));
    ++files;
    if (piece.size() >= 1 << 16) {
      written += piece.size();
      sink(piece);
      piece.clear();
    }
  }
  if (shape == ReportShape::kManyLines) {
    std::snprintf(line, sizeof line, "%zu files swept in 42 seconds.\r\nNo viruses were found.\r\n", files);
  } else {  // the verdict ends the huge line
    std::snprintf(line, sizeof line, "all %zu files swept in\r\n", files);
  }
  piece += line;
  sink(piece);
}

}  // namespace tirvex::bench
