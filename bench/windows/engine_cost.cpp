// What the mdl32cli scanner's clamd engine costs, through the plug-in, under
// this system. bench/run-benchmarks starts the private clamd and drives this.
//
//   engine_cost.exe overhead CLAMD_FOLDER BUILTIN_FOLDER PAIRS [FIGURES]
//       One small clean file: HXP_CheckFile with the scanner copy in
//       CLAMD_FOLDER (its mdl32cli.ini names the clamd) registered, against a
//       bare CreateProcessA + wait of the same scanner program in
//       BUILTIN_FOLDER (no mdl32cli.ini), and of the one in CLAMD_FOLDER;
//       interleaved, medians; FIGURES gets them as "key=value" lines too.
//   engine_cost.exe starts TRIVIAL_FOLDER BUILTIN_FOLDER ROUNDS [FIGURES]
//       A bare start of the scanner in BUILTIN_FOLDER (built-in engine, a
//       small clean file) and a whole HXP_CheckFile of that file with
//       BUILTIN_FOLDER registered, each against a start of the trivial
//       program copied into TRIVIAL_FOLDER under the scanner's name, same
//       command line and input; interleaved, each first in every third
//       round; medians.
//   engine_cost.exe check FOLDER FILE...
//       HXP_CheckFile of each file with FOLDER registered: one line per file,
//       "FILE RESULT MILLISECONDS".
//   engine_cost.exe bare FOLDER COUNT
//       COUNT bare starts of FOLDER's mdl32cli.exe on a small file, one
//       after the other (for bench/wine-round-trips).
//   engine_cost.exe peak FOLDER FILE
//       Starts FOLDER's mdl32cli.exe as the plug-in would on FILE and prints
//       "PEAK_KIB EXIT_CODE MILLISECONDS": its peak working set, read while it
//       runs and once more at its end, its exit code (0: clean) and run time.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <psapi.h>

#include "bench/windows/bench_support.h"
#include "include/tirvex95.h"
#include "bridge/option_line.h"
#include "common/win32/unique_any.h"
#include "tests/support/plugin_under_test.h"
#include "tests/support/scanner_program.h"

namespace {

using bench::BareRun;
using bench::Median;
using bench::Seconds;
using bench::SetInstallFolder;

std::string Verdict(HXP_RESULT result) {
  switch (result) {
    case RESULT_OK: return "RESULT_OK";
    case RESULT_VIRUS: return "RESULT_VIRUS";
    case RESULT_FAILED: return "RESULT_FAILED";
    default: return std::to_string(result);
  }
}

int Overhead(HXP_CheckFile_Fn check, const std::string& clamdFolder, const std::string& builtinFolder, int pairs,
             bench::Figures& figures) {
  std::ofstream("small.txt") << "nothing to see here\r\n";
  SetInstallFolder(clamdFolder);
  BareRun builtin(builtinFolder, "small.txt");
  BareRun clamd(clamdFolder, "small.txt");
  if (check("small.txt", 0) != RESULT_OK) {  // warm up, and make sure it really asks clamd
    std::fprintf(stderr, "the check through clamd gave no clean verdict; see tirvex.log\n");
    return 1;
  }
  builtin.Time();
  clamd.Time();
  std::vector<double> checks, bares, bareClamds, ratios, clamdRatios;
  for (int i = 0; i < pairs; ++i) {
    // The three in turn, each first in every third round, so that whatever
    // one start leaves behind weighs on all alike.
    double checkTime = 0, bare = 0, bareClamd = 0;
    for (int step = 0; step < 3; ++step) {
      switch ((i + step) % 3) {
        case 0: {
          const double begin = Seconds();
          check("small.txt", 0);
          checkTime = Seconds() - begin;
          break;
        }
        case 1: bare = builtin.Time(); break;
        default: bareClamd = clamd.Time(); break;
      }
    }
    checks.push_back(checkTime);
    bares.push_back(bare);
    bareClamds.push_back(bareClamd);
    ratios.push_back(checkTime / bare);
    clamdRatios.push_back(checkTime / bareClamd);
  }
  std::printf("small file, %d pairs: check through clamd %.2f ms, bare start %.2f ms (bare start asking clamd "
              "%.2f ms), median ratio %.3f; against the bare start asking clamd %.3f (target <= 1.10)\n",
              pairs, Median(checks) * 1e3, Median(bares) * 1e3, Median(bareClamds) * 1e3, Median(ratios),
              Median(clamdRatios));
  figures.Put("clamd.small.pairs", pairs, 0);
  figures.Put("clamd.small.check_ms", Median(checks) * 1e3, 2);
  figures.Put("clamd.small.bare_ms", Median(bares) * 1e3, 2);
  figures.Put("clamd.small.bare_asking_clamd_ms", Median(bareClamds) * 1e3, 2);
  figures.Put("clamd.small.ratio", Median(ratios), 3);
  figures.Put("clamd.small.ratio_bare_clamd", Median(clamdRatios), 3);
  DeleteFileA("small.txt");
  DeleteFileA("bare-input.txt");
  DeleteFileA("tirvex.log");
  return 0;
}

int Starts(HXP_CheckFile_Fn check, const std::string& trivialFolder, const std::string& builtinFolder, int pairs,
           bench::Figures& figures) {
  std::ofstream("small.txt") << "nothing to see here\r\n";
  SetInstallFolder(builtinFolder);
  BareRun trivial(trivialFolder, "small.txt");
  BareRun builtin(builtinFolder, "small.txt");
  trivial.Time();
  builtin.Time();
  if (check("small.txt", 0) != RESULT_OK) {
    std::fprintf(stderr, "the check with the built-in engine gave no clean verdict; see tirvex.log\n");
    return 1;
  }
  std::vector<double> trivials, builtins, checks, ratios, checkRatios;
  for (int i = 0; i < pairs; ++i) {
    // The three in turn, each first in every third round, so that whatever
    // one start leaves behind weighs on all alike.
    double t = 0, b = 0, c = 0;
    for (int step = 0; step < 3; ++step) {
      switch ((i + step) % 3) {
        case 0: t = trivial.Time(); break;
        case 1: b = builtin.Time(); break;
        default: {
          const double begin = Seconds();
          check("small.txt", 0);
          c = Seconds() - begin;
        }
      }
    }
    trivials.push_back(t);
    builtins.push_back(b);
    checks.push_back(c);
    ratios.push_back(b / t);
    checkRatios.push_back(c / t);
  }
  std::printf("start, %d rounds: mdl32cli with the built-in engine on a small file %.2f ms, a trivial program %.2f ms, "
              "median ratio %.3f (target <= 1.05); a whole check through the plug-in %.2f ms, median ratio %.3f "
              "(target <= 1.10)\n",
              pairs, Median(builtins) * 1e3, Median(trivials) * 1e3, Median(ratios), Median(checks) * 1e3,
              Median(checkRatios));
  figures.Put("start.pairs", pairs, 0);
  figures.Put("start.builtin_ms", Median(builtins) * 1e3, 2);
  figures.Put("start.trivial_ms", Median(trivials) * 1e3, 2);
  figures.Put("start.ratio", Median(ratios), 3);
  figures.Put("start.check_ms", Median(checks) * 1e3, 2);
  figures.Put("start.check_ratio", Median(checkRatios), 3);
  DeleteFileA("small.txt");
  DeleteFileA("bare-input.txt");
  DeleteFileA("tirvex.log");
  return 0;
}

int Peak(const std::string& folder, const std::string& file) {
  const std::string application = folder + "\\" + tirvex::test_support::ScannerProgramName();
  std::string commandLine(tirvex::BuildOptionLine(tirvex::kCheckOptions, file).view());
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  tirvex::win32::UniqueProcessInformation started;
  const double begin = Seconds();
  if (!CreateProcessA(application.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, started.put())) {
    std::fprintf(stderr, "cannot start %s\n", application.c_str());
    return 1;
  }
  SIZE_T peak = 0;
  auto sample = [&] {
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    if (GetProcessMemoryInfo(started.process(), &counters, sizeof counters))
      peak = std::max({peak, counters.PeakWorkingSetSize, counters.WorkingSetSize});
  };
  while (WaitForSingleObject(started.process(), 1) == WAIT_TIMEOUT) sample();
  sample();
  const double took = Seconds() - begin;
  DWORD exitCode = 0;
  GetExitCodeProcess(started.process(), &exitCode);
  std::printf("%lu %lu %.0f\n", static_cast<unsigned long>(peak / 1024), static_cast<unsigned long>(exitCode),
              took * 1e3);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  const tirvex::test_support::PluginUnderTest plugin;
  const HXP_CheckFile_Fn check = plugin.check;
  if (!plugin.loaded()) {
    std::fprintf(stderr, "cannot load Tirvex95.HXP\n");
    return 1;
  }
  if (mode == "overhead" && (argc == 5 || argc == 6)) {
    bench::Figures figures(argc == 6 ? argv[5] : nullptr);
    return Overhead(check, argv[2], argv[3], std::atoi(argv[4]), figures);
  }
  if (mode == "starts" && (argc == 5 || argc == 6)) {
    bench::Figures figures(argc == 6 ? argv[5] : nullptr);
    return Starts(check, argv[2], argv[3], std::atoi(argv[4]), figures);
  }
  if (mode == "check" && argc >= 4) {
    SetInstallFolder(argv[2]);
    for (int i = 3; i < argc; ++i) {
      const double begin = Seconds();
      const HXP_RESULT result = check(argv[i], 0);
      std::printf("%s %s %.2f\n", argv[i], Verdict(result).c_str(), (Seconds() - begin) * 1e3);
      std::fflush(stdout);
    }
    return 0;
  }
  if (mode == "bare" && argc == 4) {
    std::ofstream("small.txt") << "nothing to see here\r\n";
    BareRun bare(argv[2], "small.txt");
    for (int i = 0; i < std::atoi(argv[3]); ++i) bare.Time();
    return 0;
  }
  if (mode == "peak" && argc == 4) return Peak(argv[2], argv[3]);
  std::fprintf(stderr, "usage: engine_cost.exe overhead CLAMD_FOLDER BUILTIN_FOLDER PAIRS [FIGURES]\n"
                       "       engine_cost.exe starts TRIVIAL_FOLDER BUILTIN_FOLDER ROUNDS [FIGURES]\n"
                       "       engine_cost.exe bare FOLDER COUNT\n"
                       "       engine_cost.exe check FOLDER FILE...\n"
                       "       engine_cost.exe peak FOLDER FILE\n");
  return 2;
}
