#include "hxphost/doctor_engine.h"
#include "hxphost/doctor_farm.h"
#include "hxphost/engine_remedies.h"

#include <windows.h>

#include <sstream>
#include <string_view>

#include "bridge/option_line.h"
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

// The scanner asks all clamd servers at once for their version and their
// detection proofs, and ends by its own limit, well before this one.
constexpr DWORD kTimeLimitMs = tirvex::kDoctorEngineWaitMs;
// The whole report of the longest list the settings take (64 servers, by
// scanner/config.h's kMaxServers), each with its TLS, version, database,
// state and proof lines at their longest (a server's text is at most the
// 64 KiB file), fits many times over; a report that does not is said to be
// cut, never judged by its first part.
constexpr size_t kOutputLimit = 4 * 1024 * 1024;

struct Output {
  std::string text;
  bool cut = false;
};

struct EngineRun {
  bool started = false;
  bool finished = false;
  DWORD exitCode = 0;
  Output output;       // standard output and error
  std::string error;   // why it could not be started
};

// "--engine", and what is given in place of the live settings, each value
// quoted so that the scanner reads back exactly its bytes.
tirvex::Text EngineCommandLine(const GivenSettings& given) {
  tirvex::Text line;
  line.Append(tirvex::kScannerProgram);
  line.Append(" --engine");
  if (!given.configFile.empty()) {
    line.Append(" --config-file ");
    tirvex::QuoteArgument(given.configFile, line);
  }
  if (!given.servers.empty()) {
    line.Append(" --servers ");
    tirvex::QuoteArgument(given.servers, line);
  }
  return line;
}

EngineRun RunEngineOption(const std::string& scanner, const GivenSettings& given) {
  EngineRun run;
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  const UniqueHandle input(CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                       OPEN_EXISTING, 0, nullptr));
  if (!input) {
    run.error = tirvex::tools::DescribeError(GetLastError());
    return run;
  }
  tirvex::WideText application = tirvex::win32::ToWide(scanner);
  const tirvex::Text ansiLine = EngineCommandLine(given);
  tirvex::WideText commandLine = tirvex::win32::ToWide(ansiLine.ok() ? ansiLine.view() : std::string_view());
  if (!application.ok() || !ansiLine.ok() || !commandLine.ok()) {
    run.error = "memory ran out";
    return run;
  }
  tirvex::win32::OutputSink sink;
  sink.context = &run.output;
  sink.write = [](void* context, const char* data, size_t size) {
    Output& output = *static_cast<Output*>(context);
    const size_t room = kOutputLimit - output.text.size();
    output.text.append(data, size < room ? size : room);
    output.cut = output.cut || size > room;
  };
  tirvex::win32::LaunchRequest request;
  request.application = application.c_str();
  request.commandLine = commandLine.data();
  request.input = input.get();
  request.output = &sink;
  request.extraFlags = CREATE_NO_WINDOW;
  request.timeoutMs = kTimeLimitMs;
  request.graceMs = tirvex::win32::kScannerGraceMs;  // as the plug-in's runs have
  const tirvex::win32::LaunchOutcome outcome = tirvex::win32::LaunchAndWait(request);
  if (outcome.end == tirvex::win32::LaunchEnd::kStartFailed) {
    run.error = tirvex::tools::DescribeError(GetLastError());
    return run;
  }
  run.started = true;
  run.finished = outcome.end == tirvex::win32::LaunchEnd::kFinished ||
                 outcome.end == tirvex::win32::LaunchEnd::kNotEnded;
  run.exitCode = outcome.exitCode;
  return run;
}

constexpr std::string_view kNoRemedy = "see docs\\scanner-and-clamd.md in the release ZIP";

}  // namespace

std::vector<EngineFinding> ScannerEngineFindings(const std::string& installFolder, const GivenSettings& given) {
  std::vector<EngineFinding> findings;
  if (installFolder.empty()) return findings;
  const std::string scanner = installFolder + "\\" + std::string(tirvex::kScannerProgram);
  const DWORD attributes = GetFileAttributesA(scanner.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return findings;

  const EngineRun run = RunEngineOption(scanner, given);
  if (!run.started) {
    findings.push_back({false, "the scanner cannot be started (" + run.error + ")",
                        "make sure " + std::string(tirvex::kScannerProgram) +
                            " is a program the host's user may run"});
    return findings;
  }
  // A scanner that does not know the option takes it for a file to check:
  // it reports a sweep, or nothing at all.
  std::vector<std::string> lines;
  std::istringstream text(run.output.text);
  bool swept = false;
  for (std::string line; std::getline(text, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find(tirvex::kStartMarker) != std::string::npos) swept = true;
    if (!line.empty()) lines.push_back(line);
  }
  if (run.finished && (swept || lines.size() <= 1)) {
    findings.push_back({true, "the scanner does not report its engine", ""});
    return findings;
  }
  bool problem = false;
  for (size_t i = 1; i < lines.size(); ++i) {  // after the banner
    EngineFinding farm;
    if (FarmFinding(lines[i], farm)) {
      findings.push_back(farm);
      continue;
    }
    constexpr std::string_view kNote = "note: ";
    if (std::string_view(lines[i]).substr(0, kNote.size()) == kNote) {
      findings.push_back({true, lines[i].substr(kNote.size()), "", true});
      continue;
    }
    const bool failed = lines[i].find(tirvex::kFailureMarker) != std::string::npos;
    problem = problem || failed;
    std::string line = lines[i];
    // The scanner ends each of its "Could not" lines with the kind of the
    // problem, " [KIND]"; the remedy comes from that word alone.
    const KindRemedy* kind = failed ? TakeKind(line) : nullptr;
    EngineFinding finding;
    finding.ok = !failed;
    finding.text = "the scanner says: " + line;
    if (failed) finding.remedy = kind ? std::string(kind->remedy) : std::string(kNoRemedy);
    finding.checksStillRun = kind && kind->checksStillRun;
    findings.push_back(finding);
  }
  if (run.output.cut) {
    findings.push_back({false, "the scanner's engine report is longer than the " +
                                   std::to_string(kOutputLimit / (1024 * 1024)) +
                                   " MiB doctor reads ('mdl32cli --engine'): what follows its first part is not judged",
                        "shorten the servers list in mdl32cli.ini, and run mdl32cli --engine to read the whole report"});
    return findings;
  }
  // What it said before its time was up still tells which servers answered.
  if (!run.finished) {
    findings.push_back({false, "the scanner did not finish saying which engine it uses within " +
                                   std::to_string(kTimeLimitMs / 1000) + " s ('mdl32cli --engine')",
                        "check the servers in mdl32cli.ini; every check may be as slow"});
    return findings;
  }
  if (run.exitCode != 0 && !problem)
    findings.push_back({false, "the scanner's engine cannot serve ('mdl32cli --engine' exits with " +
                                   std::to_string(run.exitCode) + ")",
                        std::string(kNoRemedy)});
  return findings;
}

}  // namespace hxphost
