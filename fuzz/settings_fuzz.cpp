// Fuzz target of the scanner's settings parser (mdl32cli.ini): whatever the
// text, it either gives values inside their bounds, or refuses it with a
// problem that names one of its lines (or, for a text that sets no kind or is
// broken UTF-16, the file as a whole). Lines are counted in the text as
// decoded (a BOM dropped, UTF-16 made UTF-8), which must hold no line the
// bytes did not. Parsing never changes its mind on the same text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "scanner/config.h"
#include "scanner/settings_text.h"
#include "scanner/text_lines.h"

namespace {

using mdl32cli::EngineConfig;
using mdl32cli::EngineKind;

size_t LineCount(std::string_view text) {
  size_t count = 0;
  while (!text.empty()) {
    mdl32cli::TakeLine(text);
    ++count;
  }
  return count;
}

bool IsDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// "line N: ..." with N one of the text's lines.
bool NamesALine(const std::string& problem, size_t lines) {
  constexpr std::string_view kLine = "line ";
  if (problem.compare(0, kLine.size(), kLine) != 0) return false;
  const size_t colon = problem.find(": ", kLine.size());
  if (colon == std::string::npos) return false;
  const std::string number = problem.substr(kLine.size(), colon - kLine.size());
  if (!IsDigits(number) || number.size() > 9 || number[0] == '0') return false;
  const size_t line = std::stoul(number);
  return line >= 1 && line <= lines;
}

bool InBounds(const EngineConfig& config) {
  const EngineConfig defaults = mdl32cli::DefaultConfig();
  if (config.servers.size() > mdl32cli::kMaxServers) return false;
  for (size_t i = 0; i < config.servers.size(); ++i)
    for (size_t j = 0; j < i; ++j)
      if (config.servers[i].tls == config.servers[j].tls && config.servers[i].host == config.servers[j].host &&
          config.servers[i].port == config.servers[j].port)
        return false;  // the same server twice
  if (config.connectTimeoutSeconds < 1 || config.connectTimeoutSeconds > mdl32cli::kMaxTimeoutSeconds) return false;
  if (config.scanTimeoutSeconds < 1 || config.scanTimeoutSeconds > mdl32cli::kMaxTimeoutSeconds) return false;
  if (config.maxSize < 1 || config.maxSize > mdl32cli::kMaxMaxSize) return false;
  if (config.retryAfterSeconds > mdl32cli::kMaxRetryAfterSeconds || config.retries > mdl32cli::kMaxRetries ||
      config.maxDbAgeDays > mdl32cli::kMaxDbAgeDays)
    return false;
  if (config.kind == EngineKind::kBuiltin) {
    // None of clamd's keys can have been given beside the built-in engine.
    return config.servers.empty() && config.connectTimeoutSeconds == defaults.connectTimeoutSeconds &&
           config.scanTimeoutSeconds == defaults.scanTimeoutSeconds && config.maxSize == defaults.maxSize &&
           config.order == defaults.order && config.retryAfterSeconds == defaults.retryAfterSeconds &&
           config.retries == defaults.retries && config.maxDbAgeDays == defaults.maxDbAgeDays;
  }
  if (config.kind != EngineKind::kClamd || config.servers.empty()) return false;
  for (const mdl32cli::ServerAddress& server : config.servers) {
    if (server.host.empty() || !IsDigits(server.port) || server.port.size() > 12) return false;
    const unsigned long long port = std::stoull(server.port);  // leading zeros are allowed
    if (port < 1 || port > 65535) return false;
    if (server.text.find(server.host) == std::string::npos) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  EngineConfig config, again;
  std::string problem, problemAgain;
  std::string decoded, decodeProblem;
  const bool readable = mdl32cli::DecodeSettingsText(text, decoded, decodeProblem);
  if (!readable) {
    if (decodeProblem != mdl32cli::kBrokenUtf16) __builtin_trap();
    return 0;
  }
  if (LineCount(decoded) > LineCount(text)) __builtin_trap();
  const bool good = mdl32cli::ParseConfig(decoded, config, problem);
  if (good) {
    if (!InBounds(config)) __builtin_trap();
  } else {
    const bool wholeFile = problem.rfind("it sets no kind: ", 0) == 0;
    if (!wholeFile && !NamesALine(problem, LineCount(decoded))) __builtin_trap();
  }
  if (mdl32cli::ParseConfig(decoded, again, problemAgain) != good || problemAgain != problem) __builtin_trap();
  return 0;
}
