/*
 * Feeds made-up reports to the report reader and checks the verdict, and the line it came from,
 * however the bytes are cut into reads. ReadInChunks serves the tables' reports through the
 * callback of ReadReport, while the last two tests drive ScanReportReader by hand, with Feed until
 * it returns true and then Finish. The tables show the rules: nothing counts up to the end of the
 * start line, the first later line with a marker decides, and within one line clean outranks virus
 * and virus outranks failure.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bridge/scan_report.h"

namespace {

using tirvex::ReadReport;

// The callback copies at most capacity bytes and moves offset on; once the report is used up it
// returns 0, which ends the reading. offset cannot pass report.size(), so the subtraction never
// wraps. chunk must be at least 1, since with an empty buffer the first read would already look
// like the end.
tirvex::Verdict ReadInChunks(const std::string& report, size_t chunk, tirvex::DecidingLine* deciding = nullptr) {
  size_t offset = 0;
  std::vector<char> buffer(chunk);
  return ReadReport(
      [&](char* into, size_t capacity) {
        const size_t n = std::min(capacity, report.size() - offset);
        std::copy_n(report.data() + offset, n, into);
        offset += n;
        return n;
      },
      buffer.data(), buffer.size(), deciding);
}

struct ReportCase {
  const char* what;
  std::string report;
  // kNone stands for a failure line as well as for a report without a verdict line; kLineCases
  // tells the two apart through LineKind.
  tirvex::Verdict expected;
};

// Exactly 100000 bytes: 99980 + 8 + 12. The marker lies beyond the first 65536 bytes, so even the
// largest chunk does not hold the line whole. This must stay above kCases, which copies it while
// the file's constants are initialised in order.
const std::string kLongLine = std::string(100000 - 20, 'x') + "swept in" + std::string(12, 'y');

// The explicit lengths in the NUL cases keep the text behind the \0, where a plain literal would
// end. 19 is 9 bytes for the start line, 2 for x and NUL and 8 for the marker, so the last line
// end is left out.
const ReportCase kCases[] = {
    // The two states and the four markers.
    {"clean", "Sweeping\nswept in\n", tirvex::Verdict::kClean},
    {"virus", "Sweeping\n>>> Virus 'X' found\n", tirvex::Verdict::kVirus},
    {"failure", "Sweeping\nCould not open f\n", tirvex::Verdict::kNone},
    {"markers before the start line never count", ">>> Virus 'X'\nSweeping\nswept in\n", tirvex::Verdict::kClean},
    {"no start line", "swept in\n>>> Virus a\n", tirvex::Verdict::kNone},
    {"start line and nothing else", "Sweeping\nfile a ok\nfile b ok\n", tirvex::Verdict::kNone},
    {"empty report", "", tirvex::Verdict::kNone},
    {"only line ends", "\n\r\n\n", tirvex::Verdict::kNone},
    {"first verdict line decides: virus first", "Sweeping\n>>> Virus a\nswept in\n", tirvex::Verdict::kVirus},
    {"first verdict line decides: clean first", "Sweeping\nswept in\n>>> Virus a\n", tirvex::Verdict::kClean},
    {"failure first", "Sweeping\nCould not\nswept in\n>>> Virus a\n", tirvex::Verdict::kNone},
    {"clean outranks virus in one line", "Sweeping\n>>> Virus a swept in\n", tirvex::Verdict::kClean},
    {"virus outranks failure in one line", "Sweeping\nCould not >>> Virus a\n", tirvex::Verdict::kVirus},
    {"start line's own verdict markers only start", "Sweeping swept in >>> Virus \n", tirvex::Verdict::kNone},
    {"start line's markers, then a verdict", "x Sweeping >>> Virus \nswept in", tirvex::Verdict::kClean},
    {"second start line changes nothing", "Sweeping\nSweeping\n>>> Virus a\n", tirvex::Verdict::kVirus},
    {"start marker mid-line", "--- Sweeping files ---\nall swept in 2s\n", tirvex::Verdict::kClean},
    // Markers are exact bytes.
    {"lower-case start marker", "sweeping\nswept in\n", tirvex::Verdict::kNone},
    {"capital clean marker", "Sweeping\nSwept in\n", tirvex::Verdict::kNone},
    {"two blanks in clean marker", "Sweeping\nswept  in\n", tirvex::Verdict::kNone},
    {"lower-case virus marker", "Sweeping\n>>> virus a\n", tirvex::Verdict::kNone},
    {"virus marker without its blank at line end", "Sweeping\n>>> Virus\nswept in\n", tirvex::Verdict::kClean},
    {"virus marker cut by the end of the file", "Sweeping\n>>> Virus", tirvex::Verdict::kNone},
    {"NUL is an ordinary byte", std::string("Sweeping\nx\0swept in\n", 19), tirvex::Verdict::kClean},
    {"NUL inside a marker breaks it", std::string("Sweeping\nswept\0in\n", 17), tirvex::Verdict::kNone},
    // Line ends.
    {"CR LF line ends", "Sweeping\r\n>>> Virus a\r\nswept in\r\n", tirvex::Verdict::kVirus},
    {"last line without line end", "Sweeping\nswept in", tirvex::Verdict::kClean},
    {"lone CR is dropped and joins the line", "Sweeping\nswept \rin\n", tirvex::Verdict::kClean},
    {"CRs at a marker's edges", "Sweeping\n\r>>>\r Vi\r\rrus \rx\n", tirvex::Verdict::kVirus},
    {"CR does not end a line", "Sweeping\rswept in\n", tirvex::Verdict::kNone},
    {"LF splits a marker", "Sweeping\nswept\n in\n", tirvex::Verdict::kNone},
    {"long line", "Sweeping\n" + kLongLine + "\n", tirvex::Verdict::kClean},
    // The end mark.
    {"0x1A where a line begins ends the report", "Sweeping\n\x1Aswept in\nswept in\n", tirvex::Verdict::kNone},
    {"0x1A as the first byte", "\x1ASweeping\nswept in\n", tirvex::Verdict::kNone},
    {"0x1A after the verdict line", "Sweeping\nswept in\n\x1A", tirvex::Verdict::kClean},
    {"0x1A inside a line is ordinary", "Sweeping\nx\x1A swept in\n", tirvex::Verdict::kClean},
    {"0x1A after CR at a line's start is inside the line", "Sweeping\n\r\x1Aswept in\n", tirvex::Verdict::kClean},
    {"0x1A ends the report before a pending verdict", "Sweeping\n\x1A", tirvex::Verdict::kNone},
};

// The longest marker, ">>> Virus ", has 10 bytes, so every size below 10 must split it. At 65536
// each report but the one with the long line arrives in a single read.
TEST(ScanReport, VerdictsAtEveryChunkSize) {
  for (const size_t chunk : {size_t{1}, size_t{2}, size_t{3}, size_t{5}, size_t{9}, size_t{10},
                             size_t{64}, size_t{4096}, size_t{65536}}) {
    for (const ReportCase& c : kCases)
      EXPECT_EQ(ReadInChunks(c.report, chunk), c.expected) << c.what << ", chunk size " << chunk;
  }
}

TEST(ScanReport, MarkersSplitAtEveryPosition) {
  // Every way of cutting the report into two chunks gives the same verdict.
  const std::string report = "pre\r\nSweeping\r\nfile ok\r\n>>> Virus 'EICAR' found\r\nswept in 1s\r\n";
  // Neither chunk is ever empty, because an empty first read would end the report at once. With
  // cut 1 the reads give [0, 1), then [1, size), then nothing.
  for (size_t cut = 1; cut < report.size(); ++cut) {
    size_t calls = 0;
    std::vector<char> buffer(report.size());
    const tirvex::Verdict result = ReadReport(
        [&](char* into, size_t) {
          const size_t from = calls == 0 ? 0 : cut;
          // From the third call on, to equals from, so the callback returns 0 and the report ends.
          const size_t to = calls == 0 ? cut : calls == 1 ? report.size() : from;
          ++calls;
          std::copy(report.begin() + from, report.begin() + to, into);
          return to - from;
        },
        buffer.data(), buffer.size());
    EXPECT_EQ(result, tirvex::Verdict::kVirus) << "cut at " << cut;
  }
}

TEST(ScanReport, EventsAtEveryOffsetInLongText) {
  // The reader searches 16 bytes at a time and the last bytes of a run one
  // by one; every kind of place that matters is moved through both, in the
  // line that holds it and after whole lines that are passed over.
  const std::string lines = "Sweeping\nC:\\Data\\file000001.dat  OK\nC:\\Data\\file000002.dat  OK\n";
  // More than two 16-byte steps of text, so a marker with this behind it is not left to the
  // byte-by-byte end of the run.
  const std::string pad(40, '.');
  const ReportCase kEvents[] = {
      {"clean", lines + "@swept in" + pad + "\n", tirvex::Verdict::kClean},
      {"virus", lines + "@>>> Virus " + pad + "\nswept in\n", tirvex::Verdict::kVirus},
      {"failure", lines + "@Could not" + pad + "\nswept in\n", tirvex::Verdict::kNone},
      {"clean after virus in the line", lines + "@>>> Virus " + pad + "swept in\n", tirvex::Verdict::kClean},
      {"start", "@Sweeping" + pad + "\nswept in\n", tirvex::Verdict::kClean},
      {"start joined by a CR", "@Swee\rping" + pad + "\nswept in\n", tirvex::Verdict::kClean},
      {"clean joined by a CR", lines + "@swe\rpt in" + pad + "\n", tirvex::Verdict::kClean},
      {"virus joined by CRs", lines + "@>\r>> Virus\r " + pad + "\nswept in\n", tirvex::Verdict::kVirus},
      {"CR LF ends the line", lines + "@swept\r\n in" + pad + "\n", tirvex::Verdict::kNone},
      {"end mark after LF", lines + "@\n\x1Aswept in\n", tirvex::Verdict::kNone},
      {"end mark after CR LF", lines + "@\r\n\x1Aswept in\n", tirvex::Verdict::kNone},
      {"end mark before more lines", lines + "@\n\x1A" + pad + "\nswept in\n", tirvex::Verdict::kNone},
      {"0x1A after CR at line start", lines + "@\n\r\x1Aswept in\n", tirvex::Verdict::kClean},
      {"near misses of every marker", lines + "@sweptXin Sxxxxxxg >>>XVirus Cxxxxxxxt Could no" + pad +
                                          "\nswept in\n", tirvex::Verdict::kClean},
  };
  for (const ReportCase& c : kEvents) {
    // 40 offsets take the event through each position of a 16-byte step at least twice. The '@'
    // itself goes away: offset 0 gives "swept in", offset 3 gives "xxxswept in".
    for (size_t offset = 0; offset < 40; ++offset) {
      std::string report = c.report;
      report.replace(report.find('@'), 1, std::string(offset, 'x'));
      for (const size_t chunk : {size_t{1}, size_t{7}, size_t{16}, size_t{65536}})
        EXPECT_EQ(ReadInChunks(report, chunk), c.expected)
            << c.what << ", offset " << offset << ", chunk size " << chunk;
    }
  }
}

// The line behind the verdict, as a person is shown it.
struct LineCase {
  const char* what;
  std::string report;
  tirvex::LineKind kind;
  // Without CRs and line end, and at most kCopy bytes; a clean line stops right behind its first
  // clean marker.
  std::string text;
  // True when the text, as far as it counts, was longer than kCopy.
  bool cut;
};

constexpr size_t kCopy = tirvex::DecidingLine::kCapacity;
const std::string kPastTheCopy(kCopy + 500, 'x');

// The last two cases sit on either side of the limit. kCopy - 8 bytes and the 8-byte marker fill
// the copy exactly, so cut is false, and the " x" behind the marker does not count. With kCopy - 4
// bytes in front, four bytes of the marker are too many: the text ends in "swep" and cut is true.
const LineCase kLineCases[] = {
    {"virus line whole, CR LF off", "Sweeping\r\n>>> Virus 'X' found in file a\r\nswept in\r\n",
     tirvex::LineKind::kVirus, ">>> Virus 'X' found in file a", false},
    {"failure line", "Sweeping\nCould not open f (error 2)\n", tirvex::LineKind::kFailure, "Could not open f (error 2)",
     false},
    {"virus outranks failure", "Sweeping\nCould not >>> Virus a\n", tirvex::LineKind::kVirus,
     "Could not >>> Virus a", false},
    {"a clean line ends at its first marker", "Sweeping\n1 file swept in 2 s, swept in\n", tirvex::LineKind::kClean,
     "1 file swept in", false},
    {"lone CRs are no text", "Sweeping\nCould \rnot\r x\r\n", tirvex::LineKind::kFailure, "Could not x", false},
    {"the lines before it leave nothing", "Sweeping swept in\nnoise\r with CR\n>>> Virus a", tirvex::LineKind::kVirus,
     ">>> Virus a", false},
    {"no verdict line", "Sweeping\nnoise\n", tirvex::LineKind::kNone, "", false},
    {"end mark", "Sweeping\nnoise\n\x1A>>> Virus a\n", tirvex::LineKind::kNone, "", false},
    {"long failure line is cut", "Sweeping\nCould not " + kPastTheCopy + "\n", tirvex::LineKind::kFailure,
     ("Could not " + kPastTheCopy).substr(0, kCopy), true},
    {"clean marker past the copy", "Sweeping\n" + kPastTheCopy + "swept in\n", tirvex::LineKind::kClean,
     kPastTheCopy.substr(0, kCopy), true},
    {"clean marker across the copy's end", "Sweeping\n" + std::string(kCopy - 4, 'x') + "swept in\n",
     tirvex::LineKind::kClean, std::string(kCopy - 4, 'x') + "swep", true},
    {"clean marker right at the copy's end", "Sweeping\n" + std::string(kCopy - 8, 'x') + "swept in x\n",
     tirvex::LineKind::kClean, std::string(kCopy - 8, 'x') + "swept in", false},
};

TEST(ScanReport, GivesTheDecidingLineAtEveryChunkSize) {
  for (const size_t chunk : {size_t{1}, size_t{2}, size_t{3}, size_t{7}, size_t{9}, size_t{16}, size_t{64},
                             size_t{65536}}) {
    for (const LineCase& c : kLineCases) {
      tirvex::DecidingLine line;
      line.size = 3;  // whatever was there before is replaced
      // The returned verdict is dropped, as line.kind says more.
      ReadInChunks(c.report, chunk, &line);
      EXPECT_EQ(line.kind, c.kind) << c.what << ", chunk size " << chunk;
      EXPECT_EQ(line.view(), c.text) << c.what << ", chunk size " << chunk;
      EXPECT_EQ(line.cut, c.cut) << c.what << ", chunk size " << chunk;
    }
  }
}

// A virus line can be settled only once it ends, as a clean marker later in it would win; hence
// the line end before "more". After that Feed keeps returning true and ignores its input, so the
// late "swept in" cannot turn the verdict.
TEST(ScanReport, StopsReadingAtTheVerdict) {
  tirvex::ScanReportReader reader;
  EXPECT_FALSE(reader.Feed("Sweeping\n"));
  EXPECT_TRUE(reader.Feed(">>> Virus a\nmore"));
  EXPECT_TRUE(reader.Feed("swept in\n"));  // ignored
  EXPECT_EQ(reader.Finish(), tirvex::Verdict::kVirus);
}

TEST(ScanReport, OneGibibyteLineIsReadWithoutHoldingIt) {
  // The reader has no buffer of its own: feeding it a 1 GiB line through a
  // 64 KiB window works only because it keeps nothing but a few bytes.
  constexpr size_t kChunk = 64 * 1024;
  constexpr size_t kLine = size_t{1} << 30;
  std::string chunk(kChunk, 'a');
  // Blanks occur inside the markers, but 'a' and blanks alone never complete one. 61 shares no
  // factor with 16, so the blanks fall on every position of a 16-byte step.
  for (size_t i = 0; i < kChunk; i += 61) chunk[i] = ' ';
  tirvex::ScanReportReader reader;
  ASSERT_FALSE(reader.Feed("Sweeping\n"));
  // 16384 feeds of the same chunk, with no line end among them.
  for (size_t fed = 0; fed < kLine; fed += kChunk) ASSERT_FALSE(reader.Feed(chunk));
  // No line end is needed here: nothing outranks clean, so its marker settles the line at once.
  EXPECT_TRUE(reader.Feed("swept in"));
  EXPECT_EQ(reader.Finish(), tirvex::Verdict::kClean);
}

}  // namespace
