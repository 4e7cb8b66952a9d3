/*
 * Turns settings text into an EngineConfig, stopping at the first line it refuses. ParseConfig
 * cuts off comments, checks section and key, and hands the value to the parser for that key. The
 * helpers return false with a reason in `problem`, and ParseConfig puts the line number in front
 * of it. ParseServer also works alone on one address, and then its reason carries no line number.
 */
#include "mdl32cli/config.h"

#include "mdl32cli/text_lines.h"

namespace mdl32cli {
namespace {

// Only spaces and tabs count as blanks. The result is a view into `text`, so it lives no longer
// than the caller's buffer.
std::string_view Trim(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHex(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool IsNameChar(char c) { return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '.' || c == '_'; }

// Digits only, at most `limit`.
bool ParseNumber(std::string_view text, uint64_t limit, uint64_t& value) {
  // Twelve digits cannot overflow the 64-bit sum below, so the limit needs checking only once, at
  // the end. Leading zeros count towards the twelve.
  if (text.empty() || text.size() > 12) return false;
  value = 0;
  for (char c : text) {
    if (!IsDigit(c)) return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  return value <= limit;
}

bool ParseSeconds(std::string_view text, unsigned& seconds, std::string& problem) {
  uint64_t value = 0;
  // ParseNumber accepts 0, so zero is refused here.
  if (!ParseNumber(text, kMaxTimeoutSeconds, value) || value == 0) {
    problem = "'" + std::string(text) + "' is not a number of seconds from 1 to " + std::to_string(kMaxTimeoutSeconds);
    return false;
  }
  seconds = static_cast<unsigned>(value);
  return true;
}

bool ParseSize(std::string_view text, uint64_t& size, std::string& problem) {
  uint64_t unit = 1;
  std::string_view digits = text;
  if (!digits.empty()) {
    switch (digits.back()) {
      case 'K': case 'k': unit = 1ull << 10; break;
      case 'M': case 'm': unit = 1ull << 20; break;
      case 'G': case 'g': unit = 1ull << 30; break;
      default: break;
    }
    // Only a known unit letter is taken off: "25X" keeps its X and fails as a number, and "K"
    // alone leaves no digits and fails too.
    if (unit != 1) digits.remove_suffix(1);
  }
  uint64_t value = 0;
  // Dividing the limit by the unit tests the product before it is made. For G the quotient is 4,
  // so "4G" passes and "5G" is refused; "25M" becomes 25 * 1048576 = 26214400.
  if (!ParseNumber(digits, kMaxMaxSize, value) || value == 0 || value > kMaxMaxSize / unit) {
    problem = "'" + std::string(text) + "' is not a size from 1 to 4G (a number, then K, M or G)";
    return false;
  }
  size = value * unit;
  return true;
}

bool ParseServers(std::string_view text, std::vector<ServerAddress>& servers, std::string& problem) {
  servers.clear();
  for (;;) {
    const size_t comma = text.find(',');
    ServerAddress server;
    // Without a comma the count is npos and the rest of the text is taken. An empty item, as after
    // a trailing comma, is refused by ParseServer.
    if (!ParseServer(Trim(text.substr(0, comma)), server, problem)) return false;
    servers.push_back(std::move(server));
    if (comma == std::string_view::npos) return true;
    text.remove_prefix(comma + 1);
  }
}

}  // namespace

bool ParseServer(std::string_view text, ServerAddress& server, std::string& problem) {
  const std::string quoted = "'" + std::string(text) + "'";
  // The last colon splits off the port, since an IPv6 host has colons of its own: "[::1]:3310"
  // gives "[::1]" and "3310".
  const size_t colon = text.rfind(':');
  if (text.empty() || colon == std::string_view::npos) {
    problem = "server " + quoted + " is not HOST:PORT";
    return false;
  }
  std::string_view host = text.substr(0, colon);
  const std::string_view port = text.substr(colon + 1);
  uint64_t number = 0;
  if (!ParseNumber(port, 65535, number) || number == 0) {
    problem = "server " + quoted + " has no port from 1 to 65535";
    return false;
  }
  bool good = !host.empty();
  if (good && host.front() == '[') {
    good = host.size() > 2 && host.back() == ']';
    host = good ? host.substr(1, host.size() - 2) : host;
    // Only the characters are checked, not whether they form a valid address.
    for (char c : host) good = good && (IsHex(c) || c == ':' || c == '.' || c == '%');
  } else {
    for (char c : host) good = good && IsNameChar(c);
  }
  if (!good) {
    problem = "server " + quoted + " has no host name or address (an IPv6 address goes in brackets)";
    return false;
  }
  // `server` is filled only after all checks passed. The host has lost its brackets here, while
  // `text` keeps them.
  server.host = std::string(host);
  server.port = std::string(port);
  server.text = std::string(text);
  return true;
}

bool ParseConfig(std::string_view text, EngineConfig& config, std::string& problem) {
  config = EngineConfig();
  const std::string_view keys[] = {"kind", "servers", "connect_timeout", "scan_timeout", "max_size"};
  bool seen[5] = {};
  bool inEngine = false;
  size_t kindLine = 0;
  size_t lineNumber = 0;
  const auto fail = [&](size_t line, const std::string& what) {
    problem = "line " + std::to_string(line) + ": " + what;
    return false;
  };
  while (!text.empty()) {
    ++lineNumber;
    const std::string_view whole = TakeLine(text);
    // The first ';' or '#' ends the line wherever it stands, so no value can contain either.
    const std::string_view line = Trim(whole.substr(0, whole.find_first_of(";#")));
    if (line.empty()) continue;

    if (line.front() == '[') {
      inEngine = line == "[engine]";
      if (!inEngine) return fail(lineNumber, "unknown section '" + std::string(line) + "' (only [engine])");
      continue;
    }
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) return fail(lineNumber, "no '=' in '" + std::string(line) + "'");
    const std::string_view key = Trim(line.substr(0, equals));
    const std::string_view value = Trim(line.substr(equals + 1));
    size_t index = 0;
    while (index < 5 && keys[index] != key) ++index;
    if (index == 5) return fail(lineNumber, "unknown key '" + std::string(key) + "'");
    if (!inEngine) return fail(lineNumber, "'" + std::string(key) + "' stands outside the [engine] section");
    // `seen` spans the whole text, so a second [engine] heading does not allow a key to be
    // repeated.
    if (seen[index]) return fail(lineNumber, "'" + std::string(key) + "' is given twice");
    seen[index] = true;

    std::string what;
    bool good = true;
    // The case numbers are positions in `keys`. A new key needs its case here, a larger `seen` and
    // both tests against 5 raised; otherwise it falls to max_size or is unknown.
    switch (index) {
      case 0:
        kindLine = lineNumber;
        good = value == "builtin" || value == "clamd";
        if (good) config.kind = value == "clamd" ? EngineKind::kClamd : EngineKind::kBuiltin;
        else what = "kind must be builtin or clamd, not '" + std::string(value) + "'";
        break;
      case 1: good = ParseServers(value, config.servers, what); break;
      case 2: good = ParseSeconds(value, config.connectTimeoutSeconds, what); break;
      case 3: good = ParseSeconds(value, config.scanTimeoutSeconds, what); break;
      default: good = ParseSize(value, config.maxSize, what); break;
    }
    if (!good) return fail(lineNumber, what);
  }
  // Checked after the last line because servers may stand before or after kind. The message names
  // the line of kind.
  if (config.kind == EngineKind::kClamd && config.servers.empty())
    return fail(kindLine, "kind = clamd needs servers = HOST:PORT");
  return true;
}

}  // namespace mdl32cli
