#include "mdl32cli/engine_setup.h"

#include <windows.h>

#include <algorithm>
#include <utility>

#include "common/win32/unique_any.h"
#include "engines/builtin/builtin_engine.h"
#include "engines/clamd/clamd_engine.h"
#include "engines/clamd/tls_channel.h"
#include "engines/clamd/database_age.h"
#include "engines/clamd/detection_proofs.h"
#include "engines/clamd/proof_payloads.h"
#include "engines/clamd/state_file.h"
#include "engines/clamd/tcp_connection.h"
#include "scanner/file_io.h"
#include "scanner/report_lines.h"
#include "scanner/settings_file.h"

namespace mdl32cli {
namespace {

constexpr size_t kListLimit = 16 * 1024 * 1024;

std::string ServerList(const EngineConfig& config) {
  std::string list;
  for (const ServerAddress& server : config.servers) list += (list.empty() ? "" : ", ") + server.text;
  return list;
}

// Now on this machine's clock, as DatabaseDate::seconds counts. clamd writes
// its database's time on its own clock: across time zones that is some hours
// off, which is small against an age in days; more than a day ahead means
// one of the two clocks is wrong.
int64_t LocalCivilNow() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  return CivilSeconds(now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond);
}

// The database of one server that answered, as a line; a database older
// than max_db_age gets a "stale: " line, one without a date or dated more
// than a day ahead a "note: " line.
void ShowDatabase(const EngineConfig& config, const std::string& server, const std::string& version,
                  Report& report, std::vector<std::pair<std::string, uint64_t>>& versions) {
  DatabaseDate database;
  if (!ParseDatabaseDate(version, database)) {
    report.Line("note: server " + ReportText(server) +
                " gives no database date (a private or unofficial database?), so its age is not known");
    return;
  }
  versions.emplace_back(server, database.version);
  const int64_t age = LocalCivilNow() - database.seconds;
  const std::string dated = "database of " + ReportText(server) + ": version " + std::to_string(database.version) +
                            " of " + ReportText(database.date) + ", ";
  constexpr int64_t kDay = 86400;
  if (age < 0) {
    const std::string text = dated + "dated " + AheadText(-age) + " ahead of this machine's clock";
    report.Line(-age > kDay ? "note: " + text + ": the clock of this machine or of the server is wrong" : text);
    return;
  }
  const std::string text = dated + AgeText(age) + " old";
  if (config.maxDbAgeDays > 0 && age > static_cast<int64_t>(config.maxDbAgeDays) * 86400)
    report.Line("stale: " + text + ", more than max_db_age (" + std::to_string(config.maxDbAgeDays) + " days)");
  else
    report.Line(text);
}

// Daily databases one release apart are an update on its way; more apart,
// a re-check on another server may give another verdict.
void ShowVersionSpread(const std::vector<std::pair<std::string, uint64_t>>& versions, Report& report) {
  if (versions.size() < 2) return;
  const auto [low, high] = std::minmax_element(versions.begin(), versions.end(),
                                               [](const auto& a, const auto& b) { return a.second < b.second; });
  if (high->second - low->second <= 1) return;
  std::string list;
  for (const auto& [server, version] : versions)
    list += (list.empty() ? "" : ", ") + ReportText(server) + " " + std::to_string(version);
  report.Line("note: the servers' databases differ by more than one day's release (" + list +
              "): a re-check on another server may give another verdict");
}

// Where the servers' state cannot be kept, each name passed over as a line.
void ShowStateFile(const StateFile& state, Report& report) {
  for (const StateFile::PassedOver& passed : state.passedOver())
    report.Line(WithKind(StateFileFailedLine(passed.path, passed.what, state.path()), kKindStateFile));
}

// A server's state as this run leaves it: whether checks try it last, and
// why. A server that failed just now is never "up", though only a check's
// failure makes checks try it last.
std::string StateLine(const EngineConfig& config, const std::string& server, const ServerMark& mark,
                      bool failedNow, uint64_t now) {
  const std::string head = "state of " + ReportText(server) + ": ";
  std::string refused;
  if (mark.Refuses(UINT64_MAX, now))
    refused = "files of " + std::to_string(mark.refusedSize) + " bytes or more try it last until " +
              LocalTimeOfDay(mark.refusedUntil) + ", because it refused a stream of that size (its StreamMaxLength "
              "is below that)";
  if (mark.Marked(now))
    return head + "tried last until " + LocalTimeOfDay(mark.until) + ", because " + ReportText(mark.reason) +
           (refused.empty() ? "" : "; " + refused);
  if (!failedNow) return head + (refused.empty() ? "up" : "up for smaller files; " + refused);
  if (config.retryAfterSeconds == 0)
    return head + "down just now, and tried by each check in its turn (retry_after = 0: nothing is remembered)";
  return head + "down just now; checks try it in its turn until one of them fails on it";
}

// What the stream-size proof says goes into the server's mark: a pass
// forgets a refusal, a refusal of max_size is one. True when only the
// checks' own refusal of a size up to max_size tells of the limit.
bool RememberStreamLimit(const EngineConfig& config, ServerFindings::StreamLimit limit, ServerMark& mark) {
  const uint64_t now = NowSeconds();
  switch (limit) {
    case ServerFindings::StreamLimit::kAtLeastMaxSize:
      mark.refusedSize = mark.refusedUntil = 0;
      return false;
    case ServerFindings::StreamLimit::kBelowMaxSize:
      if (!mark.Refuses(config.maxSize, now)) mark.refusedSize = config.maxSize;
      mark.refusedUntil = now + kSizeRefusalSeconds;
      return false;
    case ServerFindings::StreamLimit::kUnknown: break;
  }
  return mark.Refuses(config.maxSize, now);
}

// Whether `name` is `wanted` but for one letter left out, added or changed.
bool OneLetterOff(std::string_view name, std::string_view wanted) {
  if (name.size() > wanted.size()) std::swap(name, wanted);
  if (wanted.size() - name.size() > 1) return false;
  size_t i = 0;
  while (i < name.size() && name[i] == wanted[i]) ++i;
  if (name.size() == wanted.size()) return name.substr(i + 1) == wanted.substr(i + 1);
  return name.substr(i) == wanted.substr(i + 1);
}

// Names beside the missing mdl32cli.ini that were most likely meant to be it:
// Notepad adds ".txt" to "mdl32cli.ini" when extensions are hidden, and a
// user who sees "mdl32cli" adds ".ini" once more; a name with trailing dots
// or blanks (which Windows' own paths drop, so the scanner cannot open it by
// its name) and a one-letter slip. The example that ships beside the scanner
// and a moved-aside copy are no such name. (Another letter case needs no
// word: Windows finds the file whatever its case.)
std::vector<std::string> NearMisses(const std::string& folder) {
  constexpr size_t kMostShown = 4;
  constexpr size_t kMostLooked = 4096;  // the scanner's folder holds a few files; a huge one is not walked whole
  const auto lower = [](std::string text) {
    for (char& c : text) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    return text;
  };
  const std::string wanted = kConfigName;
  const std::string stem = wanted + ".";
  std::vector<std::string> names;
  WIN32_FIND_DATAA found;
  const tirvex::win32::UniqueFindHandle search(FindFirstFileA((folder + "\\*").c_str(), &found));
  if (!search) return names;
  size_t looked = 0;
  do {
    const std::string name = lower(found.cFileName);
    const size_t kept = name.find_last_not_of(". ");
    const bool trailing = kept != std::string::npos && kept + 1 < name.size() && name.substr(0, kept + 1) == wanted;
    const bool longer = name.size() > stem.size() && name.compare(0, stem.size(), stem) == 0 &&
                        name != stem + "example" && name.compare(0, stem.size() + 4, stem + "old-") != 0;
    const bool meant = trailing || longer || name == "mdl32cli.txt" || (name != wanted && OneLetterOff(name, wanted));
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && meant) names.push_back(found.cFileName);
  } while (names.size() < kMostShown && ++looked < kMostLooked && FindNextFileA(search.get(), &found));
  std::sort(names.begin(), names.end());
  return names;
}

// What the TLS handshake showed; a refused certificate is a failure of its
// own, and is never to be renewed.
void ShowTls(const std::string& server, const TlsDetails& tls, Report& report) {
  if (!tls.handshake) return;
  const CertificateFacts& c = tls.certificate;
  report.Line(TlsLine(server, {tls.protocol, tls.cipher, c.subject, c.issuer, c.expiry, c.sha256, c.keySha256,
                               tls.checkedHow, tls.accepted}));
  const long long days = tls.certificate.secondsLeft / 86400;
  if (tls.accepted && tls.certificate.secondsLeft >= 0 && days < kCertificateNoteDays)
    report.Line(CertificateExpiresNoteLine(server, tls.certificate.expiry, days));
}

std::string FullPath(const std::string& name) {
  char full[MAX_PATH + 1];
  const DWORD length = GetFullPathNameA(name.c_str(), sizeof full, full, nullptr);
  return length > 0 && length < sizeof full ? std::string(full, length) : name;
}

}  // namespace

EngineSetup LoadEngineSetup(const std::string& folder, const SettingsChoice& choice) {
  EngineSetup setup;
  if (folder.empty()) {  // never the settings of another folder
    setup.failureLine = ConfigFailedLine("the scanner's own folder cannot be found (" +
                                         DescribeError(GetLastError()) + ")");
    setup.failureKind = kKindConfig;
    return setup;
  }
  const bool fileGiven = !choice.configFile.empty();
  setup.given = fileGiven || !choice.servers.empty();
  // A relative name is the current folder's, as every program takes it.
  setup.settingsPath = fileGiven ? FullPath(choice.configFile) : folder + "\\" + kConfigName;
  const std::string& path = setup.settingsPath;
  setup.settingsText = path;
  const std::string fileName = fileGiven ? "the settings file " + path + " (--config-file)" : kConfigName;
  const auto failed = [&](const std::string& problem) {
    setup.failureLine = ConfigFailedLine(problem, fileName);
    setup.failureKind = kKindConfig;
    return setup;
  };
  std::string bytes, text, error;
  switch (ReadSmallFile(path, kSettingsFileLimit, bytes, error)) {
    case ReadStatus::kMissing:
      if (fileGiven) return failed("there is no such file");
      if (choice.servers.empty()) {
        // Never the demo engine in its place: a fresh install would report
        // real viruses clean.
        setup.failureLine = NoSettingsLine(path, NearMisses(folder));
        setup.failureKind = kKindNoSettings;
        return setup;
      }
      setup.config = DefaultConfig();
      setup.settingsText = "the defaults (there is no " + path + ")";
      break;
    case ReadStatus::kFailed: return failed("it cannot be read (" + error + ")");
    case ReadStatus::kRead:
      if (!ReadSettingsBytes(bytes, setup.config, error)) return failed(error);
      break;
  }
  if (!choice.servers.empty()) {
    if (!ParseServers(choice.servers, setup.config.servers, error)) {
      setup.failureLine = ConfigFailedLine(error, "the servers given with --servers");
      setup.failureKind = kKindConfig;
      return setup;
    }
    // A demo engine's file sets no clamd key, so the others are the defaults.
    setup.config.kind = EngineKind::kClamd;
  }
  if (setup.config.kind != EngineKind::kBuiltin) return setup;

  // A missing list is no error: the test file is still known.
  setup.listPath = folder + "\\" + kSignatureListName;
  switch (ReadSmallFile(setup.listPath, kListLimit, text, error)) {
    case ReadStatus::kMissing: break;
    case ReadStatus::kFailed:
      setup.failureLine = ListUnreadableLine(setup.listPath, error);
      setup.failureKind = kKindSignatures;
      break;
    case ReadStatus::kRead:
      setup.listFound = true;
      if (!ParseSignatureList(text, setup.signatures, error)) {
        setup.failureLine = ListFailedLine(setup.listPath, error);
        setup.failureKind = kKindSignatures;
      }
      break;
  }
  return setup;
}

std::unique_ptr<Engine> MakeEngine(const EngineSetup& setup, const tirvex::win32::Deadline& runEnds) {
  switch (setup.config.kind) {
    case EngineKind::kClamd: return std::make_unique<ClamdEngine>(setup.config, runEnds);
    case EngineKind::kBuiltin: return std::make_unique<BuiltinEngine>(setup.signatures);
    case EngineKind::kNone: break;
  }
  return nullptr;
}

int ShowEngine(const EngineSetup& setup, Report& report) {
  if (!setup.failureLine.empty()) {
    report.Line(WithKind(setup.failureLine, setup.failureKind));
    return 2;
  }
  const EngineConfig& config = setup.config;
  if (config.kind == EngineKind::kBuiltin) {
    report.Line(EngineLine("builtin, the test file and " +
                           (setup.listFound ? std::to_string(setup.signatures.size()) + " signature(s) of " +
                                                  setup.listPath
                                            : "no signature list (" + setup.listPath + " is missing)")));
    // It serves, so the exit code says so; the line says it protects nothing.
    report.Line(WithKind(DemoEngineLine(), kKindDemoEngine));
    return 0;
  }
  report.Line(EngineLine("clamd, servers " + ServerList(config) + "; connect_timeout " +
                         std::to_string(config.connectTimeoutSeconds) + " s, scan_timeout " +
                         std::to_string(config.scanTimeoutSeconds) + " s, max_size " +
                         std::to_string(config.maxSize) + " bytes; order " +
                         (config.order == ServerOrder::kRandom ? "random" : "listed") + ", retries " +
                         std::to_string(config.retries) + ", retry_after " +
                         std::to_string(config.retryAfterSeconds) + " s, max_db_age " +
                         std::to_string(config.maxDbAgeDays) + " days"));
  if (setup.given)
    report.Line("settings tried: " + ReportText(setup.settingsText) +
                ", with the servers above (given on the command line: checks keep the live settings, and their "
                "state is not changed)");
  report.Line(MaxSizeNoteLine(config.maxSize));
  bool someAnswered = false;
  const tirvex::win32::Deadline stopBy(kEngineReportMs);
  // A server that answers is up from now on for the checks too; one that
  // fails here is marked only by a check's own failure. Settings being
  // tried change nothing for the checks.
  const bool remember = config.retryAfterSeconds > 0;
  const StateFile state(config.servers);
  if (remember) ShowStateFile(state, report);
  ServerMarks marks = remember ? state.Read(NowSeconds(), config.retryAfterSeconds)
                               : ServerMarks(config.servers.size());
  const ServerMarks before = marks;
  std::vector<std::pair<std::string, uint64_t>> versions;
  const std::vector<ServerFindings> findings = AskServers(config, stopBy);
  bool allProved = true;
  for (size_t i = 0; i < config.servers.size(); ++i) {
    const ServerAddress& server = config.servers[i];
    const bool answered = findings[i].answered;
    const std::string& text = findings[i].version;
    someAnswered = someAnswered || answered;
    ShowTls(server.text, findings[i].tls, report);
    report.Line(answered ? ServerLine(server.text, text)
                         : WithKind(ServerFailedLine(server.text, text), findings[i].kind));
    if (answered) ShowDatabase(config, server.text, text, report, versions);
    // A server that cannot scan failed just now as surely as one that cannot
    // be reached; one that answers and scans is up for the checks too.
    const bool failedNow = (!answered && findings[i].kind != kKindNoTime) || (answered && !findings[i].scanned);
    if (answered && findings[i].scanned) {
      marks[i].until = 0;
      marks[i].reason.clear();
    }
    const bool limitSeen = RememberStreamLimit(config, findings[i].streamLimit, marks[i]);
    report.Line(StateLine(config, server.text, marks[i], failedNow, NowSeconds()));
    for (const std::string& line : findings[i].proofLines) report.Line(line);
    // No proof of its own said, but the checks saw it refuse a file doctor would send.
    if (limitSeen) {
      report.Line(WithKind(ProofFailedLine(server.text, "its StreamMaxLength is below max_size (" +
                                                            std::to_string(config.maxSize) +
                                                            " bytes): checks saw it refuse a stream of " +
                                                            std::to_string(marks[i].refusedSize) + " bytes"),
                           kKindStreamLimit));
      allProved = false;
    }
    allProved = allProved && (!answered || findings[i].proved);
  }
  if (remember && !setup.given) state.Update(before, marks, NowSeconds(), config.retryAfterSeconds);
  ShowVersionSpread(versions, report);
  if (someAnswered) report.Line(MemberProofNoteLine(kProofMemberZeros));
  return someAnswered && allProved ? 0 : 2;
}

}  // namespace mdl32cli
