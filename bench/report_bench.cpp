// In-memory throughput of the report reader, without the file system: a
// report held in memory is fed in the plug-in's 64 KiB chunks.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "bench/report_gen.h"
#include "bridge/scan_report.h"

namespace {

using tirvex::bench::ReportShape;

constexpr size_t kChunkSize = 64 * 1024;

// The generator ends lines in CR LF, so the LF variant is made by dropping each CR afterwards and
// comes out slightly smaller than the CR LF one.
std::string MakeReport(ReportShape shape, size_t size, bool crlf) {
  std::string report;
  tirvex::bench::GenerateReport(shape, size, [&](const std::string& piece) { report += piece; });
  if (!crlf) {
    std::string lf;
    for (const char c : report)
      if (c != '\r') lf += c;
    report.swap(lf);
  }
  return report;
}

void ReadInChunks(benchmark::State& state, ReportShape shape, bool crlf) {
  // Built before the timed loop, so generating the report does not count towards the throughput.
  const std::string report = MakeReport(shape, static_cast<size_t>(state.range(0)), crlf);
  for (auto _ : state) {
    tirvex::ScanReportReader reader;
    // substr shortens the last chunk to what is left. A true from Feed ends the feeding early.
    for (size_t at = 0; at < report.size(); at += kChunkSize)
      if (reader.Feed(std::string_view(report).substr(at, kChunkSize))) break;
    const tirvex::Verdict result = reader.Finish();
    if (result != tirvex::Verdict::kClean) state.SkipWithError("report not read as clean");
    benchmark::DoNotOptimize(result);
  }
  // Uses the real length of the report, since the generator only comes close to the size asked
  // for.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * report.size()));
}

// 16 << 20 is 16 MiB and reaches ReadInChunks as state.range(0).
BENCHMARK_CAPTURE(ReadInChunks, lines_crlf, ReportShape::kManyLines, true)->Arg(16 << 20);
BENCHMARK_CAPTURE(ReadInChunks, lines_lf, ReportShape::kManyLines, false)->Arg(16 << 20);
BENCHMARK_CAPTURE(ReadInChunks, one_line, ReportShape::kOneLine, true)->Arg(16 << 20);

}  // namespace

BENCHMARK_MAIN();
