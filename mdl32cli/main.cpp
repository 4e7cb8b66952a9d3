// mdl32cli.exe: the command-line scanner that the plug-in starts, with a
// demo engine and a ClamAV engine. It checks or cures the one file it is given with the engine that
// mdl32cli.ini beside it names (clamd, or the built-in demo engine, which
// knows the standard test file and signatures.txt; without the file, none),
// and writes a report the plug-in reads back.
//
// Exit code: 0 clean, 1 a virus was found (with -di: and cured), 2 an error
// (bad arguments or settings, a file that could not be checked in full, a
// cure that failed).
#include <windows.h>

#include <cstdio>
#include <exception>
#include <new>
#include <string>

#include "common/command_line.h"
#include "common/time_budget.h"
#include "common/win32/deadline.h"
#include "mdl32cli/engine_setup.h"
#include "mdl32cli/options.h"
#include "mdl32cli/report.h"
#include "scanner/file_io.h"
#include "scanner/report_lines.h"

namespace mdl32cli {
namespace {

enum ExitCode { kClean = 0, kVirus = 1, kError = 2 };
constexpr char kUsage[] =
    "Usage: mdl32cli [-f -s -nc -nb -all -ss -mac] [-di] [-p=REPORT] FILE (one file; -di cures it), or mdl32cli "
    "--engine [--config-file FILE] [--servers HOST:PORT,...] (which engine serves: the demo engine, or ClamAV's "
    "clamd as mdl32cli.ini, or the settings file or servers given, names it), or mdl32cli --help. Exit status: 0 clean, 1 a virus found, 2 no verdict or an error";
constexpr int kScanPasses = 2;

class Timer {
 public:
  Timer() { QueryPerformanceCounter(&start_); }
  std::string Seconds() const {
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    char text[32];
    std::snprintf(text, sizeof text, "%.2f",
                  static_cast<double>(now.QuadPart - start_.QuadPart) / static_cast<double>(frequency.QuadPart));
    return text;
  }

 private:
  LARGE_INTEGER start_;
};

// The one file, scanned once more when it changed meanwhile; its verdict.
// False when it cannot be opened, with why in `openFailure`.
bool ScanFile(Engine& engine, TargetFile& file, const std::string& path, bool cure, EngineVerdict& verdict,
              std::string& openFailure) {
  // A file that changed while it was read may have been seen as a mix of old
  // and new bytes, which proves nothing either way: it is opened and read once
  // more, and if it changes again, it gets no verdict.
  for (int pass = 1;; ++pass) {
    if (!file.Open(path, cure, openFailure)) return false;
    verdict = engine.Scan(file);
    if (verdict.kind == EngineVerdict::Kind::kFailed) {
      if (pass > 1)
        verdict.reason = "it changed while it was being checked, and checking it again gave no verdict: " +
                         verdict.reason;
      return true;
    }
    if (file.Unchanged()) return true;
    if (pass == kScanPasses) {
      verdict = EngineVerdict();
      verdict.reason = "it changed while it was being checked";
      return true;
    }
  }
}

int Sweep(const ScanOptions& options, Report& report, const Timer& timer, const tirvex::win32::Deadline& runEnds) {
  const auto fail = [&](const std::string& line, int files) {
    report.Line(line);
    report.Line(SummaryLine(files, timer.Seconds(), "1 error(s)"));
    return kError;
  };
  const std::string& path = options.file;
  const EngineSetup setup = LoadEngineSetup(ExeFolder());
  if (!setup.failureLine.empty()) return fail(setup.failureLine, 0);
  const std::unique_ptr<Engine> engine = MakeEngine(setup, runEnds);
  if (!engine) return fail(UnexpectedFailureLine("no engine is set up"), 0);
  TargetFile file;
  EngineVerdict verdict;
  std::string openFailure;
  if (!ScanFile(*engine, file, path, options.cure, verdict, openFailure)) {
    // A folder cannot be opened as a file ("access denied"), which says nothing of why.
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
      openFailure = "it is a folder: the scanner checks one file per run; hxphost -r check FOLDER checks a folder's files";
    return fail(OpenFailedLine(path, openFailure), 0);
  }
  const auto decided = [&] {
    if (!verdict.decidedBy.empty()) report.Line(DecidedByLine(verdict.decidedBy));
  };
  switch (verdict.kind) {
    case EngineVerdict::Kind::kClean:
      decided();
      report.Line(SummaryLine(1, timer.Seconds(), "no viruses found"));
      return kClean;
    case EngineVerdict::Kind::kFailed: return fail(ScanFailedLine(path, verdict.reason), 1);
    case EngineVerdict::Kind::kIncomplete:
      decided();
      return fail(ScanIncompleteLine(path, verdict.names.front()), 1);
    case EngineVerdict::Kind::kInfected: break;
  }
  for (const std::string& name : verdict.names) report.Line(VirusLine(name, path));
  decided();
  const std::string found = std::to_string(verdict.names.size()) + " virus(es) found";
  if (!options.cure) {
    report.Line(SummaryLine(1, timer.Seconds(), found));
    return kVirus;
  }
  const CureOutcome cure = engine->Cure(file, verdict);
  if (!cure.cured) {
    report.Line(CureFailedLine(path, cure.reason));
    report.Line(SummaryLine(1, timer.Seconds(), found + ", 0 cured"));
    return kError;
  }
  for (const std::string& name : cure.removed) report.Line(RemovedLine(name, path));
  report.Line(SummaryLine(1, timer.Seconds(), std::to_string(cure.removed.size()) + " virus(es) found and cured"));
  return kVirus;
}

int Run() {
  const Timer timer;
  // One budget for the whole run, a second look at a changed file included:
  // the report, with its reason, is written before the plug-in ends the run.
  const tirvex::win32::Deadline runEnds(tirvex::kScannerRunMs);
  const ScanOptions options = ParseOptions(tirvex::SplitCommandLine(GetCommandLineA()));
  Report report;
  if (options.cure) report.CopyToCureReport(options.file);
  std::string error;
  if (!report.Open(options.reportPath, error)) {
    std::fprintf(stderr, "mdl32cli: %s\n", error.c_str());
    // Only the cure report's copy, if any, can still say why.
    report.Line(kBanner);
    report.Line(SweepingLine(1));
    report.Line(error);
    return kError;
  }
  report.Line(kBanner);
  if (options.showEngine) return ShowEngine(LoadEngineSetup(ExeFolder(), {options.configFile, options.servers}), report);
  if (options.showHelp) {
    report.Line(kUsage);
    return kClean;
  }
  if (!options.error.empty()) {
    report.Line(SweepingLine(0));
    report.Line(ArgumentsFailedLine(options.error));
    report.Line(kUsage);
    return kError;
  }
  report.Line(SweepingLine(1));
  // Streaming keeps memory flat, but whatever still goes wrong is said in the report.
  try {
    return Sweep(options, report, timer, runEnds);
  } catch (const std::bad_alloc&) {
    report.Line(UnexpectedFailureLine("out of memory"));
  } catch (const std::exception& e) {
    report.Line(UnexpectedFailureLine(e.what()));
  }
  return kError;
}

}  // namespace
}  // namespace mdl32cli

int main() {
  // A fault ends this process at once, never an error box that nobody sees
  // and that holds the check until its time limit; what it starts inherits this.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  try {
    return mdl32cli::Run();
  } catch (...) {
    std::fprintf(stderr, "mdl32cli: out of memory before the report was open\n");
  }
  return 2;
}
