#include "mdl32cli/engine_setup.h"

#include "mdl32cli/engines/builtin/builtin_engine.h"
#include "mdl32cli/engines/clamd/clamd_engine.h"
#include "mdl32cli/engines/clamd/tcp_connection.h"
#include "mdl32cli/file_io.h"
#include "mdl32cli/report_lines.h"

namespace mdl32cli {
namespace {

constexpr size_t kConfigLimit = 64 * 1024;
constexpr size_t kListLimit = 16 * 1024 * 1024;

std::string ServerList(const EngineConfig& config) {
  std::string list;
  for (const ServerAddress& server : config.servers) list += (list.empty() ? "" : ", ") + server.text;
  return list;
}

}  // namespace

EngineSetup LoadEngineSetup(const std::string& folder) {
  EngineSetup setup;
  setup.config = DefaultConfig();
  std::string text, error;
  switch (ReadSmallFile(folder + "\\" + kConfigName, kConfigLimit, text, error)) {
    case ReadStatus::kMissing: break;
    case ReadStatus::kFailed:
      setup.failureLine = ConfigFailedLine("it cannot be read (" + error + ")");
      setup.failureKind = kKindConfig;
      return setup;
    case ReadStatus::kRead:
      if (!ParseConfig(text, setup.config, error)) {
        setup.failureLine = ConfigFailedLine(error);
        setup.failureKind = kKindConfig;
        return setup;
      }
      break;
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

std::unique_ptr<Engine> MakeEngine(const EngineSetup& setup) {
  if (setup.config.kind == EngineKind::kClamd) return std::make_unique<ClamdEngine>(setup.config);
  return std::make_unique<BuiltinEngine>(setup.signatures);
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
    report.Line(DemoEngineNoteLine());
    return 0;
  }
  report.Line(EngineLine("clamd, servers " + ServerList(config) + "; connect_timeout " +
                         std::to_string(config.connectTimeoutSeconds) + " s, scan_timeout " +
                         std::to_string(config.scanTimeoutSeconds) + " s, max_size " +
                         std::to_string(config.maxSize) + " bytes"));
  report.Line(MaxSizeNoteLine(config.maxSize));
  bool someAnswered = false;
  const Deadline stopBy = DeadlineIn(kEngineReportMs);
  for (const ServerAddress& server : config.servers) {
    std::string text;
    std::string_view kind;
    const bool answered = AskVersion(config, server, stopBy, text, kind);
    someAnswered = someAnswered || answered;
    report.Line(answered ? ServerLine(server.text, text) : WithKind(ServerFailedLine(server.text, text), kind));
  }
  return someAnswered ? 0 : 2;
}

}  // namespace mdl32cli
