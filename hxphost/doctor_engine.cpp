/*
 * Runs the scanner found in the install folder with its "--engine" option and turns what it prints
 * into findings for the doctor. ScannerEngineFindings first makes sure a scanner file is there,
 * then RunEngineOption starts it and collects its output, exit code and whether it finished in
 * time. The output is split into lines, the first is skipped as the banner, and the rest are
 * sorted into farm findings, notes, failures and plain statements. RemedyFor turns the kind word
 * at the end of a failure line into advice. A run that timed out still yields findings from the
 * lines it had printed.
 */
#include "hxphost/doctor_engine.h"
#include "hxphost/doctor_farm.h"

#include <windows.h>

#include <sstream>
#include <string_view>

#include "bridge/scanner_protocol.h"
#include "bridge/win32/run_scanner.h"
#include "common/time_budget.h"
#include "common/win32/ansi_text.h"
#include "common/win32/process_launcher.h"
#include "common/win32/unique_any.h"
#include "common/win32/system_message.h"
#include "common/win32/unique_any.h"

namespace hxphost {
namespace {

using tirvex::win32::UniqueHandle;

constexpr DWORD kTimeLimitMs = tirvex::kDoctorEngineWaitMs;
// Tested before a block is added, not after: with 65,000 bytes held, a block of 4,096 is still
// taken whole (69,096), and later blocks are dropped. The scanner can go on writing meanwhile,
// because the sink still accepts its data.
constexpr size_t kOutputLimit = 64 * 1024;

// The result of one run. With `started` false only `error` has meaning; `exitCode` is to be read
// only when `finished` is true, since a run that timed out has no exit status of its own.
struct EngineRun {
  bool started = false;
  bool finished = false;
  DWORD exitCode = 0;
  std::string output;  // standard output and error
  std::string error;   // why it could not be started
};

// Blocks until the scanner ends or its time is up. A failure to start comes back in the result,
// with `started` left false, so the caller can make a finding of it.
EngineRun RunEngineOption(const std::string& scanner) {
  EngineRun run;
  // The TRUE makes the NUL handle inheritable; without it the child could not use the handle as
  // its standard input. Reading from NUL gives end of file at once, so the scanner cannot sit
  // waiting for typed input.
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  const UniqueHandle input(CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                       OPEN_EXISTING, 0, nullptr));
  // The full path goes in `application` and the command line holds just the program's name and the
  // option, so a blank in the folder's name cannot split the command line.
  tirvex::WideText application = tirvex::win32::ToWide(scanner);
  tirvex::WideText commandLine = tirvex::win32::ToWide(std::string(tirvex::kScannerProgram) + " --engine");
  if (!application.ok() || !commandLine.ok()) {
    run.error = "memory ran out";
    return run;
  }
  // The sink points into `run.output`, so `run` must stay in place until LaunchAndWait has
  // returned. The lambda captures nothing and gets the string through `context`, which lets it
  // serve as a plain function pointer.
  tirvex::win32::OutputSink sink;
  sink.context = &run.output;
  sink.write = [](void* context, const char* data, size_t size) {
    std::string& output = *static_cast<std::string*>(context);
    if (output.size() < kOutputLimit) output.append(data, size);
  };
  tirvex::win32::LaunchRequest request;
  request.application = application.c_str();
  // Passed as writable memory, unlike the application path, because CreateProcessW may change its
  // command-line buffer.
  request.commandLine = commandLine.data();
  request.input = input.get();
  request.output = &sink;
  request.extraFlags = CREATE_NO_WINDOW;
  request.timeoutMs = kTimeLimitMs;
  request.graceMs = tirvex::win32::kScannerGraceMs;  // as the plug-in's runs have
  const tirvex::win32::LaunchOutcome outcome = tirvex::win32::LaunchAndWait(request);
  if (outcome.end == tirvex::win32::LaunchEnd::kStartFailed) {
    // The last error is read before any other system call of this function can replace it.
    run.error = tirvex::tools::DescribeError(GetLastError());
    return run;
  }
  run.started = true;
  // Reached only after a successful start, so any end but a timeout counts as finished, whatever
  // the exit code says.
  run.finished = outcome.end != tirvex::win32::LaunchEnd::kTimedOut;
  run.exitCode = outcome.exitCode;
  return run;
}

// The scanner ends each of its "Could not" lines with the kind of the
// problem, " [KIND]"; the remedy comes from that word alone.
struct KindRemedy {
  std::string_view kind;
  std::string_view remedy;
};
// Kinds are compared whole, so "certificate" does not match "certificate-expired" and the order of
// the rows does not matter. A kind the scanner gains needs a row here, or its lines get kNoRemedy
// and keep their tag. The views point at string literals, which live as long as the program.
constexpr KindRemedy kRemedies[] = {
    {"config", "correct mdl32cli.ini beside the scanner (see mdl32cli.ini.example); until then every check fails"},
    {"signatures", "correct signatures.txt beside the scanner; until then every check fails"},
    {"unknown-host",
     "correct the host in 'servers' of mdl32cli.ini, or make the name known to this machine (DNS, hosts file)"},
    {"refused",
     "nothing listens there: start clamd on that machine with TCPSocket (and TCPAddr) set to that port and "
     "address, or correct 'servers' in mdl32cli.ini"},
    {"unreachable",
     "the machine does not answer: make sure it is up and its address in 'servers' is right, and that no "
     "firewall drops that port"},
    {"timeout",
     "clamd took the connection but did not answer: it may still be loading its database (wait, then run the "
     "doctor again), or be stopped or overloaded (restart it)"},
    {"closed",
     "something there took the connection and closed it unanswered: make sure it is clamd, and see its log "
     "(MaxConnectionQueueLength, MaxThreads)"},
    {"not-clamd", "what listens there is not clamd: correct 'servers' in mdl32cli.ini"},
    {"no-time",
     "the servers before it used up the time: remove servers that do not answer, or lower connect_timeout"},
    {"network", "this machine's network cannot be used (see the system's message)"},
    {"tls",
     "no TLS 1.2 server answers there: make sure the port is the TLS terminator's (not clamd's own), that it "
     "offers TLS 1.2, or write the server without tls:// if it really is plain clamd on a trusted network"},
    {"certificate",
     "the server's certificate is not the one expected: if the certificate was changed on purpose, update "
     "tls_pin or tls_ca_file in mdl32cli.ini (or the name in tls://NAME@HOST:PORT); otherwise something else "
     "answers at that address, so find out what before trusting it"},
    {"certificate-expired",
     "the server's certificate has expired (or this machine's clock is wrong): renew the certificate on the "
     "TLS terminator; until then no file is checked there"},
    {"state-file",
     "remove what stands at that path (only a plain file of the scanner's, or nothing, belongs there); until then "
     "checks keep the servers' state under another name, or, with none left, wait for a server that is down each "
     "time"},
    {"no-scan",
     "clamd answers but does not scan: see its log; its TemporaryDirectory must exist and be writable by clamd "
     "(restart clamd after making it), and StreamMaxLength in its clamd.conf must be at least max_size of "
     "mdl32cli.ini; until then every check that reaches it gets no verdict"},
    {"not-detected",
     "its database does not find the anti-virus test text: make sure DatabaseDirectory in its clamd.conf holds "
     "ClamAV's databases (main, daily) and that freshclam updates them, then restart clamd"},
    {"limits-passed",
     "set AlertExceedsMax yes in its clamd.conf and restart clamd: with no, whatever lies beyond MaxRecursion, "
     "MaxFileSize or MaxScanSize is answered clean without being scanned"},
    {"member-passed",
     "ClamAV cuts an archive member at MaxFileSize and answers clean for the rest, even with AlertExceedsMax yes "
     "(an open ClamAV fault; a fix that reports Heuristics.Limits.Exceeded.MaxFileSize is proposed upstream, not "
     "released). In its clamd.conf set MaxScanSize no larger than MaxFileSize (e.g. both 100M), so that such a "
     "member ends as Heuristics.Limits.Exceeded, no verdict, never clean; raising both above the member instead "
     "costs clamd time and temporary disk for every large file, and members above the new limit still pass"},
};
constexpr std::string_view kNoRemedy = "see the scanner's section of README.md";

// The remedy for the kind word that ends `line` (" [KIND]"), which is then
// taken off; a line without a known kind stays as it is.
std::string RemedyFor(std::string& line) {
  // The last " [" is taken, so brackets earlier in the line, such as those in an address, do no
  // harm. An empty line has no " [" and returns before back() matters.
  const size_t open = line.rfind(" [");
  if (open == std::string::npos || line.back() != ']') return std::string(kNoRemedy);
  // The 3 counts the blank and both brackets. For "Could not X [tls]", 17 characters long with
  // `open` at 11, this takes 17 - 11 - 3 = 3 characters from position 13: "tls".
  const std::string_view kind = std::string_view(line).substr(open + 2, line.size() - open - 3);
  for (const KindRemedy& row : kRemedies) {
    if (row.kind != kind) continue;
    // `kind` is a view into `line`, so the line is cut only after the comparison is done.
    line.resize(open);
    return std::string(row.remedy);
  }
  return std::string(kNoRemedy);
}

}  // namespace

std::vector<EngineFinding> ScannerEngineFindings(const std::string& installFolder) {
  std::vector<EngineFinding> findings;
  // Without this return an empty folder would give a path starting with a backslash, and a program
  // in the root of the current drive would be run instead.
  if (installFolder.empty()) return findings;
  const std::string scanner = installFolder + "\\" + std::string(tirvex::kScannerProgram);
  const DWORD attributes = GetFileAttributesA(scanner.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return findings;

  const EngineRun run = RunEngineOption(scanner);
  if (!run.started) {
    findings.push_back({false, "the scanner cannot be started (" + run.error + ")",
                        "make sure " + std::string(tirvex::kScannerProgram) +
                            " is a program the host's user may run"});
    return findings;
  }
  // A scanner that does not know the option takes it for a file to check:
  // it reports a sweep, or nothing at all.
  std::vector<std::string> lines;
  std::istringstream text(run.output);
  bool swept = false;
  for (std::string line; std::getline(text, line);) {
    // Windows programs end lines with CR LF and getline takes off just the LF. A CR left behind
    // would hide the closing bracket from RemedyFor and make blank lines look filled.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find(tirvex::kStartMarker) != std::string::npos) swept = true;
    // Blank lines are dropped here, so that index 0 is the banner even if the output begins with
    // one.
    if (!line.empty()) lines.push_back(line);
  }
  // One line or none means there was at most a banner and no word about the engine. This is
  // concluded only from a finished run: one that was cut short may simply not have got that far,
  // and is reported as a timeout below.
  if (run.finished && (swept || lines.size() <= 1)) {
    findings.push_back({true, "the scanner does not report its engine", ""});
    return findings;
  }
  bool problem = false;
  // Each line gives exactly one finding. Farm lines and notes are recognised by how they begin and
  // leave the loop early, so they never set `problem`; just a line with the failure marker does.
  for (size_t i = 1; i < lines.size(); ++i) {  // after the banner
    EngineFinding farm;
    if (FarmFinding(lines[i], farm)) {
      findings.push_back(farm);
      continue;
    }
    constexpr std::string_view kNote = "note: ";
    if (std::string_view(lines[i]).substr(0, kNote.size()) == kNote) {
      // The prefix is cut off because the last `true` already marks the finding as a note.
      findings.push_back({true, lines[i].substr(kNote.size()), "", true});
      continue;
    }
    const bool failed = lines[i].find(tirvex::kFailureMarker) != std::string::npos;
    problem = problem || failed;
    // A copy, because RemedyFor may shorten it. It has to run before the finding is built, so that
    // the text shown no longer carries the kind tag.
    std::string line = lines[i];
    const std::string remedy = failed ? RemedyFor(line) : "";
    findings.push_back({!failed, "the scanner says: " + line, remedy});
  }
  // What it said before its time was up still tells which servers answered.
  if (!run.finished) {
    findings.push_back({false, "the scanner did not finish saying which engine it uses within " +
                                   std::to_string(kTimeLimitMs / 1000) + " s ('mdl32cli --engine')",
                        "check the servers in mdl32cli.ini; every check may be as slow"});
    return findings;
  }
  // A failure line has already explained a bad exit status, so the status gets its own finding
  // only when no such line came. Without this a scanner that fails silently would pass unnoticed.
  if (run.exitCode != 0 && !problem)
    findings.push_back({false, "the scanner's engine cannot serve ('mdl32cli --engine' exits with " +
                                   std::to_string(run.exitCode) + ")",
                        std::string(kNoRemedy)});
  return findings;
}

}  // namespace hxphost
