// What a check costs on top of starting the scanner, under this system.
//
// Interleaved pairs: one HXP_CheckFile, then the bare CreateProcessA +
// WaitForSingleObject of the same scanner with the same command line and the
// same 20 bytes of standard input. Then a scanner whose front end hands the
// file to a worker, to see what the wait for the worker takes. Then checks
// whose scanner leaves a large report, to see the reading speed and the
// host's memory.
//
// check_cost.exe [pairs] [big-report-MiB] [single-line-MiB] [big-pairs] [FIGURES]
//   FIGURES: a file that gets each figure as a "key=value" line too.
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/windows/bench_support.h"
#include "include/tirvex95.h"
#include "bridge/scanner_protocol.h"
#include "tests/support/install_value.h"
#include "tests/support/plugin_under_test.h"
#include "tests/support/scanner_program.h"
#include "tests/support/work_folder.h"

namespace {

using bench::BareRun;
using bench::Median;
using bench::Seconds;
using bench::SetInstallFolder;
using tirvex::kReportName;
using tirvex::test_support::ExeFolder;

SIZE_T PeakWorkingSet() {
  PROCESS_MEMORY_COUNTERS counters = {};
  counters.cb = sizeof counters;
  GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
  return counters.PeakWorkingSetSize;
}

// A report of `mib` MiB that ends in the clean marker, either as many short
// lines or as the start line and one single line.
void MakeReport(const std::string& name, size_t mib, bool singleLine) {
  std::ofstream out(name, std::ios::binary);
  out << "Sweeping 1 file\r\n";
  std::string block;
  for (int i = 0; block.size() < 64 * 1024; ++i) {
    char line[80];
    std::snprintf(line, sizeof line, "C:\\Data\\Projects\\archive\\file%06d.dat  OK%s", i, singleLine ? " " : "\r\n");
    block += line;
  }
  const size_t total = mib << 20;
  for (size_t written = 0; written + block.size() < total; written += block.size()) out << block;
  out << (singleLine ? "" : "\r\n") << "1 file swept in 0.1 seconds\r\n";
}

struct Pairs {
  double check = 0, bare = 0, ratio = 0;
};

Pairs Measure(HXP_CheckFile_Fn check, BareRun& bare, const char* fileName, int pairs, const char* restore) {
  std::vector<double> checks, bares, ratios;
  for (int i = 0; i < pairs; ++i) {
    // Alternate which of the two goes first, so that whatever the previous
    // process leaves to the system weighs on both alike.
    double bareTime = 0;
    if (i % 2 == 1) {
      bareTime = bare.Time();
      if (restore) MoveFileExA(kReportName, restore, MOVEFILE_REPLACE_EXISTING);
    }
    const double begin = Seconds();
    check(fileName, 0);
    const double checkTime = Seconds() - begin;
    if (restore) MoveFileExA(kReportName, restore, MOVEFILE_REPLACE_EXISTING);
    if (i % 2 == 0) {
      bareTime = bare.Time();
      if (restore) MoveFileExA(kReportName, restore, MOVEFILE_REPLACE_EXISTING);
    }
    checks.push_back(checkTime);
    bares.push_back(bareTime);
    ratios.push_back(checkTime / bareTime);
  }
  return {Median(checks), Median(bares), Median(ratios)};
}

}  // namespace

int main(int argc, char** argv) {
  const int pairs = argc > 1 ? std::atoi(argv[1]) : 100;
  const size_t bigMib = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 64;
  const size_t lineMib = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 256;
  const int bigPairs = argc > 4 ? std::atoi(argv[4]) : 10;
  bench::Figures figures(argc > 5 ? argv[5] : nullptr);

  const tirvex::test_support::PluginUnderTest plugin;
  const HXP_CheckFile_Fn check = plugin.check;
  if (!plugin.loaded()) {
    std::fprintf(stderr, "cannot load Tirvex95.HXP (error %lu)\n", static_cast<unsigned long>(plugin.loadError()));
    return 1;
  }
  // The registry value as it was, and the work folder gone, when done.
  const tirvex::test_support::SavedInstallValue savedValue;
  const tirvex::test_support::FreshFolder work("tirvex-bench-");
  if (!work.made()) {
    std::fprintf(stderr, "cannot make the work folder %s\n", work.path().c_str());
    return 1;
  }

  // The overhead, with the mdl32cli scanner on a small clean file.
  const std::string standIn = ExeFolder() + "\\demoscanner";  // the demo engine set up (tests/support)
  const bool standInBuilt =
      GetFileAttributesA((standIn + "\\" + tirvex::test_support::ScannerProgramName()).c_str()) != INVALID_FILE_ATTRIBUTES;
  const std::string scannerFolder = standInBuilt ? standIn : ExeFolder() + "\\testscanner";
  std::ofstream("clean.txt") << "nothing to see here\r\n";
  SetInstallFolder(scannerFolder);
  {
    BareRun bare(scannerFolder, "clean.txt");
    check("clean.txt", 0);  // warm up
    bare.Time();
    const Pairs overhead = Measure(check, bare, "clean.txt", pairs, nullptr);
    std::printf("check vs bare start, %d pairs: check %.2f ms, bare %.2f ms, median ratio %.3f (target <= 1.03)\n",
                pairs, overhead.check * 1e3, overhead.bare * 1e3, overhead.ratio);
    figures.Put("check.pairs", pairs, 0);
    figures.Put("check.check_ms", overhead.check * 1e3, 2);
    figures.Put("check.bare_ms", overhead.bare * 1e3, 2);
    figures.Put("check.ratio", overhead.ratio, 3);
  }

  // The test scanner's front end starts a worker that writes the report at
  // once and exits: the bare start ends with the front end, the check only
  // once the worker is gone too. The difference is what a worker needs of
  // the grace after its front end.
  const std::string testScanner = ExeFolder() + "\\testscanner";
  SetInstallFolder(testScanner);
  {
    std::ofstream("scanner-script.txt") << "clean worker 0\n";
    BareRun bare(testScanner, "clean.txt");
    check("clean.txt", 0);
    const int workerPairs = pairs / 4 > 0 ? pairs / 4 : 1;
    const Pairs worker = Measure(check, bare, "clean.txt", workerPairs, nullptr);
    std::printf("worker front end, %d pairs: check %.2f ms, bare front end %.2f ms: the worker needs %.2f ms "
                "after its front end\n",
                workerPairs, worker.check * 1e3, worker.bare * 1e3, (worker.check - worker.bare) * 1e3);
  }

  // Reading large reports through the DLL, with the test scanner moving a
  // ready report into place so that only the reading differs.
  std::ofstream("scanner-script.txt") << "movereport big.log\n";
  const SIZE_T peakStart = PeakWorkingSet();
  struct Case {
    const char* what;
    const char* key;
    size_t mib;
    bool singleLine;
  } cases[] = {{"multi-line report", "check.multi_line", bigMib, false},
               {"single-line report", "check.single_line", lineMib, true}};
  for (const Case& c : cases) {
    MakeReport("big.log", c.mib, c.singleLine);
    BareRun bare(testScanner, "clean.txt");
    const SIZE_T peakBefore = PeakWorkingSet();
    const Pairs big = Measure(check, bare, "clean.txt", bigPairs, "big.log");
    const double reading = big.check - big.bare;
    const double speed = reading > 0 ? static_cast<double>(c.mib << 20) / reading / 1e6 : 0.0;
    const SIZE_T growth = (PeakWorkingSet() - peakBefore) / 1024;
    std::printf("%s of %zu MiB, %d pairs: check %.1f ms, bare %.1f ms, reading %.0f MB/s (target >= 1000), "
                "peak working set +%lu KiB\n",
                c.what, c.mib, bigPairs, big.check * 1e3, big.bare * 1e3, speed, static_cast<unsigned long>(growth));
    const std::string key = c.key;
    figures.Put(key + ".mib", static_cast<double>(c.mib), 0);
    figures.Put(key + ".mb_per_s", speed, 0);
    figures.Put(key + ".peak_growth_kib", static_cast<double>(growth), 0);
    DeleteFileA("big.log");
  }
  std::printf("peak working set over both large reports: +%lu KiB\n",
              static_cast<unsigned long>((PeakWorkingSet() - peakStart) / 1024));
  return 0;
}
