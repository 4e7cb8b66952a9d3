#include "scanner/config.h"

#include "scanner/text_lines.h"

namespace mdl32cli {
namespace {

std::string_view Trim(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  // The result is a view into the caller's text, not a copy. Only blanks and tabs are removed.
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHex(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool IsNameChar(char c) { return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '.' || c == '_'; }

// Windows takes INI section and key names in any letter case, and so do we
// (ASCII only: every name and word of ours is).
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool SameWord(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

// Digits only, at most `limit`.
bool ParseNumber(std::string_view text, uint64_t limit, uint64_t& value) {
  // Twelve digits reach at most 999,999,999,999, so the sum below cannot wrap round in 64 bits
  // before it is compared with `limit`. Leading zeros count towards the twelve. On a false result
  // `value` may hold a partial number.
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
    // The unit letter is removed only if one was found. "10KB" ends in B, so it keeps all its
    // characters and fails as a number; a lone "M" leaves no digits and fails too.
    if (unit != 1) digits.remove_suffix(1);
  }
  uint64_t value = 0;
  // Dividing the limit instead of multiplying the value keeps the test free of overflow. With the
  // 4G named in the message, "5G" compares 5 with 4 and is refused; "25M" passes and gives 25 *
  // 1048576 = 26214400.
  if (!ParseNumber(digits, kMaxMaxSize, value) || value == 0 || value > kMaxMaxSize / unit) {
    problem = "'" + std::string(text) + "' is not a size from 1 to 4G (a number, then K, M or G)";
    return false;
  }
  size = value * unit;
  return true;
}

// The same server as far as a connection goes: the host in any letter
// case, the port as a number, plain or TLS.
bool SameServer(const ServerAddress& a, const ServerAddress& b) {
  const auto number = [](const std::string& port) {
    uint64_t value = 0;
    ParseNumber(port, 65535, value);
    return value;
  };
  return a.tls == b.tls && SameWord(a.host, b.host) && number(a.port) == number(b.port);
}

// Two or more servers apart by blanks or ';' instead of commas.
bool OneByOne(std::string_view text) {
  size_t count = 0;
  while (!text.empty()) {
    const size_t start = text.find_first_not_of(" \t;");
    if (start == std::string_view::npos) break;
    text.remove_prefix(start);
    const size_t end = text.find_first_of(" \t;");
    ServerAddress server;
    std::string unused;
    if (!ParseServer(text.substr(0, end), server, unused)) return false;
    ++count;
    text.remove_prefix(end == std::string_view::npos ? text.size() : end);
  }
  return count >= 2;
}

// A whole number from 0 to `limit`; `what` names its unit for the message.
bool ParseCount(std::string_view text, unsigned limit, const char* what, unsigned& count, std::string& problem) {
  // Unlike ParseSeconds, this accepts 0.
  uint64_t value = 0;
  if (!ParseNumber(text, limit, value)) {
    problem = "'" + std::string(text) + "' is not a number of " + what + " from 0 to " + std::to_string(limit);
    return false;
  }
  count = static_cast<unsigned>(value);
  return true;
}

bool ParseOrder(std::string_view text, ServerOrder& order, std::string& problem) {
  const bool random = SameWord(text, "random");
  if (!random && !SameWord(text, "listed")) {
    problem = "order must be listed or random, not '" + std::string(text) + "'";
    return false;
  }
  order = random ? ServerOrder::kRandom : ServerOrder::kListed;
  return true;
}

bool ParseKind(std::string_view text, EngineConfig& config, std::string& problem) {
  const bool clamd = SameWord(text, "clamd");
  if (!clamd && !SameWord(text, "builtin")) {
    problem = "kind must be builtin or clamd, not '" + std::string(text) + "'";
    return false;
  }
  config.kind = clamd ? EngineKind::kClamd : EngineKind::kBuiltin;
  return true;
}

// LENGTH hex digits, colons between pairs allowed (as certificate tools print
// them), in lower case.
bool ParseHex(std::string_view text, size_t length, std::string& hex) {
  hex.clear();
  for (char c : text) {
    // Colons are skipped wherever they stand and do not count towards the length: a SHA-1 printed
    // as 20 pairs has 59 characters but still gives 40 digits.
    if (c == ':') continue;
    if (!IsHex(c)) return false;
    hex += Lower(c);
  }
  return hex.size() == length;
}

bool ParsePins(std::string_view text, std::vector<std::string>& pins, std::string& problem) {
  // As with the servers, a successful parse leaves at least one pin, since an empty item has no 64
  // digits.
  pins.clear();
  for (;;) {
    const size_t comma = text.find(',');
    const std::string_view one = Trim(text.substr(0, comma));
    std::string pin;
    if (!ParseHex(one, 64, pin)) {
      problem = "tls_pin '" + std::string(one) + "' is not a SHA-256 (64 hex digits)";
      return false;
    }
    pins.push_back(pin);
    if (comma == std::string_view::npos) return true;
    text.remove_prefix(comma + 1);
  }
}

// The scanner's current folder is the host's: only a whole path says which file.
bool ParseCaFile(std::string_view text, std::string& path, std::string& problem) {
  // A path copied with its quotes (as Explorer's "Copy as path" gives it)
  // means the path inside them: no file name holds a '"'.
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
  if (text.find('"') != std::string_view::npos) {
    problem = "tls_ca_file '" + std::string(text) + "' holds a '\"': give the path without quotes";
    return false;
  }
  const bool drive = text.size() > 2 && text[1] == ':' && (text[2] == '\\' || text[2] == '/');
  const bool share = text.substr(0, 2) == "\\\\";
  if (!drive && !share) {
    problem = "tls_ca_file '" + std::string(text) + "' is not a whole path (C:\\...\\ca.pem)";
    return false;
  }
  path = std::string(text);
  return true;
}

bool ParseThumbprint(std::string_view text, std::string& thumbprint, std::string& problem) {
  if (!ParseHex(text, 40, thumbprint)) {
    problem = "tls_client_certificate '" + std::string(text) + "' is not a SHA-1 thumbprint (40 hex digits)";
    return false;
  }
  return true;
}

// One row per key. A key's default is written as its value would be and read
// by the same parser, so a default can never lie outside the key's bounds.
struct Key {
  std::string_view name;
  // A false result must come with a text in `problem`, because ParseConfig shows it to the user
  // behind the line number.
  bool (*parse)(std::string_view value, EngineConfig& config, std::string& problem);
  std::string_view byDefault;  // empty: none
  std::string_view whenMissing;  // not empty: a settings file must give the key; why it is refused without
  bool clamdOnly;                // means something to clamd alone, so it cannot stand beside the built-in engine
};

// A new row is enough for ParseConfig to accept the key, apply its default and refuse it when
// given twice; the rules that join several keys are written out after its loop.
constexpr Key kKeys[] = {
    {"kind", ParseKind, "",
     "it sets no kind: add kind = clamd under [engine] (kind = builtin is the demo engine)", false},
    {"servers", [](std::string_view v, EngineConfig& c, std::string& p) { return ParseServers(v, c.servers, p); },
     "", "", true},
    {"connect_timeout",
     [](std::string_view v, EngineConfig& c, std::string& p) { return ParseSeconds(v, c.connectTimeoutSeconds, p); },
     "5", "", true},
    {"scan_timeout",  // below the plug-in's five minutes
     [](std::string_view v, EngineConfig& c, std::string& p) { return ParseSeconds(v, c.scanTimeoutSeconds, p); },
     "120", "", true},
    {"max_size", [](std::string_view v, EngineConfig& c, std::string& p) { return ParseSize(v, c.maxSize, p); },
     "25M", "", true},
    {"order", [](std::string_view v, EngineConfig& c, std::string& p) { return ParseOrder(v, c.order, p); },
     "listed", "", true},
    {"retry_after",
     [](std::string_view v, EngineConfig& c, std::string& p) {
       return ParseCount(v, kMaxRetryAfterSeconds, "seconds", c.retryAfterSeconds, p);
     },
     "30", "", true},
    {"retries",
     [](std::string_view v, EngineConfig& c, std::string& p) {
       return ParseCount(v, kMaxRetries, "retries", c.retries, p);
     },
     "1", "", true},
    {"max_db_age",
     [](std::string_view v, EngineConfig& c, std::string& p) {
       return ParseCount(v, kMaxDbAgeDays, "days", c.maxDbAgeDays, p);
     },
     "3", "", true},
    {"tls_pin", [](std::string_view v, EngineConfig& c, std::string& p) { return ParsePins(v, c.tlsPins, p); },
     "", "", true},
    {"tls_ca_file",
     [](std::string_view v, EngineConfig& c, std::string& p) { return ParseCaFile(v, c.tlsCaFile, p); }, "", "",
     true},
    {"tls_client_certificate",
     [](std::string_view v, EngineConfig& c, std::string& p) {
       return ParseThumbprint(v, c.tlsClientCertificate, p);
     },
     "", "", true},
};
constexpr size_t kKeyCount = sizeof kKeys / sizeof kKeys[0];

// The row of `name`, or kKeyCount.
size_t FindKey(std::string_view name) {
  size_t index = 0;
  while (index < kKeyCount && !SameWord(kKeys[index].name, name)) ++index;
  return index;
}

// The row of a key the code names itself, found when it compiles: a key
// renamed in the table and not here fails the build, never reads past it.
constexpr size_t KeyRow(std::string_view name) {
  size_t index = 0;
  while (index < kKeyCount && kKeys[index].name != name) ++index;
  return index;
}
constexpr size_t kKindRow = KeyRow("kind");
constexpr size_t kTlsPinRow = KeyRow("tls_pin");
constexpr size_t kTlsCaFileRow = KeyRow("tls_ca_file");
constexpr size_t kTlsClientCertificateRow = KeyRow("tls_client_certificate");
static_assert(kKindRow < kKeyCount && kTlsPinRow < kKeyCount && kTlsCaFileRow < kKeyCount &&
                  kTlsClientCertificateRow < kKeyCount,
              "a key the checks below name is not in kKeys");
// A name or IPv4 address that can be looked up: labels of letters, digits,
// '-' and '_', none empty (but for one trailing dot) or at a '-' end; all
// digits only as four numbers up to 255.
bool IsHostName(std::string_view host) {
  if (!host.empty() && host.back() == '.') host.remove_suffix(1);
  if (host.empty()) return false;
  size_t labels = 0;
  bool allDigits = true, bytes = true;
  for (;;) {
    const size_t dot = host.find('.');
    const std::string_view label = host.substr(0, dot);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    const bool number = label.find_first_not_of("0123456789") == std::string_view::npos;
    uint64_t value = 0;
    if (number) bytes = bytes && ParseNumber(label, 255, value);
    allDigits = allDigits && number;
    ++labels;
    if (dot == std::string_view::npos) break;
    host.remove_prefix(dot + 1);
  }
  return !allDigits || (labels == 4 && bytes);
}

// An IPv6 address as inet_pton takes one: up to eight groups of up to four
// hex digits, "::" once for the zeros, an IPv4 address as the last 32 bits,
// and a zone after '%'.
bool IsIpv6(std::string_view host) {
  const size_t percent = host.find('%');
  if (percent != std::string_view::npos) {
    if (percent + 1 == host.size()) return false;
    host = host.substr(0, percent);
  }
  const size_t gap = host.find("::");
  if (gap != std::string_view::npos && host.find("::", gap + 1) != std::string_view::npos) return false;
  size_t groups = 0;
  std::string_view rest = host;
  const auto count = [&](std::string_view part) {
    if (part.empty()) return true;
    for (;;) {
      const size_t colon = part.find(':');
      const std::string_view group = part.substr(0, colon);
      if (colon == std::string_view::npos && group.find('.') != std::string_view::npos) {
        if (!IsHostName(group) || group.find_first_not_of("0123456789.") != std::string_view::npos) return false;
        groups += 2;
        return true;
      }
      if (group.empty() || group.size() > 4) return false;
      for (char c : group)
        if (!IsHex(c)) return false;
      ++groups;
      if (colon == std::string_view::npos) return true;
      part.remove_prefix(colon + 1);
    }
  };
  if (gap == std::string_view::npos) return count(rest) && groups == 8;
  return count(rest.substr(0, gap)) && count(rest.substr(gap + 2)) && groups < 8;
}

}  // namespace

bool ParseServer(std::string_view whole, ServerAddress& server, std::string& problem) {
  const std::string quoted = "'" + std::string(whole) + "'";
  constexpr std::string_view kTls = "tls://";
  std::string_view text = whole;
  const bool tls = SameWord(text.substr(0, kTls.size()), kTls);
  std::string_view name;
  if (tls) {
    text.remove_prefix(kTls.size());
    const size_t at = text.find('@');
    if (at != std::string_view::npos) {
      name = text.substr(0, at);
      text.remove_prefix(at + 1);
      bool good = !name.empty();
      for (char c : name) good = good && IsNameChar(c);
      if (!good) {
        problem = "server " + quoted + " has no certificate name before '@' (tls://NAME@HOST:PORT)";
        return false;
      }
    }
  } else if (text.find("://") != std::string_view::npos) {
    problem = "server " + quoted + " is neither HOST:PORT nor tls://HOST:PORT";
    return false;
  }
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
    for (char c : host) good = good && (IsHex(c) || c == ':' || c == '.' || c == '%');
    good = good && IsIpv6(host);
  } else {
    for (char c : host) good = good && IsNameChar(c);
    good = good && IsHostName(host);
  }
  if (!good) {
    problem = "server " + quoted + " has no host name or address (an IPv6 address goes in brackets)";
    return false;
  }
  server.host = std::string(host);
  server.port = std::string(port);
  server.text = std::string(whole);
  server.tls = tls;
  server.name = tls ? std::string(name.empty() ? host : name) : std::string();
  return true;
}

EngineConfig DefaultConfig() {
  EngineConfig config;
  // Parse results and messages are dropped here, so a default that its own parser refuses would go
  // unnoticed. A new default in kKeys must therefore be a valid value for its key. Keys without a
  // default keep what EngineConfig itself starts with.
  std::string unused;
  for (const Key& key : kKeys)
    if (!key.byDefault.empty()) key.parse(key.byDefault, config, unused);
  return config;
}

bool ParseConfig(std::string_view text, EngineConfig& config, std::string& problem) {
  config = DefaultConfig();
  size_t lineOf[kKeyCount] = {};  // where each key was given; 0: not given
  bool inEngine = false;
  size_t lineNumber = 0;
  const auto fail = [&](size_t line, const std::string& what) {
    problem = "line " + std::to_string(line) + ": " + what;
    return false;
  };
  while (!text.empty()) {
    ++lineNumber;
    const std::string_view whole = TakeLine(text);
    const size_t cut = whole.find_first_of(";#");
    const std::string_view line = Trim(whole.substr(0, cut));
    if (line.empty()) continue;
    // A comment sign right after text, with no blank before it, most often
    // stands where something else was meant ("127.0.0.1;3310").
    const bool touching = cut != std::string_view::npos && whole[cut - 1] != ' ' && whole[cut - 1] != '\t';
    const std::string sign = touching ? std::string(1, whole[cut]) : std::string();
    // For what the cut may have spoilt: a section name, the '=', the value.
    const std::string hint = touching ? " ('" + sign + "' starts a comment, so the line was read only up to it)" : "";

    if (line.front() == '[') {
      inEngine = SameWord(line, "[engine]");
      if (!inEngine) return fail(lineNumber, "unknown section '" + std::string(line) + "' (only [engine])" + hint);
      continue;
    }
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) return fail(lineNumber, "no '=' in '" + std::string(line) + "'" + hint);
    const std::string_view name = Trim(line.substr(0, equals));
    const size_t index = FindKey(name);
    if (index == kKeyCount) return fail(lineNumber, "unknown key '" + std::string(name) + "'");
    if (!inEngine) return fail(lineNumber, "'" + std::string(name) + "' stands outside the [engine] section");
    if (lineOf[index] != 0) return fail(lineNumber, "'" + std::string(name) + "' is given twice");
    lineOf[index] = lineNumber;
    std::string what;
    const std::string_view value = Trim(line.substr(equals + 1));
    if (!kKeys[index].parse(value, config, what)) return fail(lineNumber, what + hint);
    // Even a value that reads well may have lost its rest ("a:1;b:2" would
    // drop a server unseen).
    if (touching) {
      const bool list = SameWord(name, "servers") && sign == ";";
      return fail(lineNumber, "the value of '" + std::string(name) + "' is cut at '" + sign +
                                  "', which starts a comment, and would read '" + std::string(value) +
                                  (list ? "': separate servers with commas (a:1, b:2)"
                                        : "': put a blank before a comment"));
    }
  }

  for (size_t i = 0; i < kKeyCount; ++i) {
    if (lineOf[i] == 0 && !kKeys[i].whenMissing.empty()) {
      problem = std::string(kKeys[i].whenMissing);
      return false;
    }
  }
  // A clamd setting beside the built-in engine means the administrator meant
  // clamd: running the demo engine instead would switch protection off unseen.
  if (config.kind == EngineKind::kBuiltin) {
    size_t first = kKeyCount;
    for (size_t i = 0; i < kKeyCount; ++i)
      if (kKeys[i].clamdOnly && lineOf[i] != 0 && (first == kKeyCount || lineOf[i] < lineOf[first])) first = i;
    if (first != kKeyCount) {
      const std::string name(kKeys[first].name);
      return fail(lineOf[first], name + " is set, but kind is builtin: set kind = clamd, or remove " + name);
    }
  }
  if (config.kind == EngineKind::kClamd && config.servers.empty())
    return fail(lineOf[kKindRow], "kind = clamd needs servers = HOST:PORT");
  // A TLS setting that no server uses most often means a server lost its tls://.
  bool someTls = false;
  for (const ServerAddress& server : config.servers) someTls = someTls || server.tls;
  for (const size_t row : {kTlsPinRow, kTlsCaFileRow, kTlsClientCertificateRow}) {
    if (!someTls && lineOf[row] != 0)
      return fail(lineOf[row], std::string(kKeys[row].name) + " is set, but no server is tls://HOST:PORT");
  }
  if (lineOf[kTlsPinRow] != 0 && lineOf[kTlsCaFileRow] != 0)
    return fail(lineOf[kTlsCaFileRow], "give tls_pin or tls_ca_file, not both");
  return true;
}

bool ParseServers(std::string_view text, std::vector<ServerAddress>& servers, std::string& problem) {
  servers.clear();
  for (;;) {
    const size_t comma = text.find(',');
    const std::string_view one = Trim(text.substr(0, comma));
    // "a:1 b:2" or "a:1;b:2" is a list written another way, not one bad address.
    if (OneByOne(one)) {
      problem = "server '" + std::string(one) + "' looks like more than one: separate servers with commas (a:1, b:2)";
      return false;
    }
    ServerAddress server;
    if (!ParseServer(one, server, problem)) return false;
    for (const ServerAddress& earlier : servers) {
      if (SameServer(earlier, server)) {
        problem = "server '" + server.text + "' is given twice ('" + earlier.text +
                  "' is the same server): give each server once";
        return false;
      }
    }
    servers.push_back(std::move(server));
    if (servers.size() > kMaxServers) {
      problem = "more than " + std::to_string(kMaxServers) +
                " servers, the most the scanner takes (a larger farm goes behind HAProxy: "
                "docs/haproxy.cfg.example)";
      return false;
    }
    if (comma == std::string_view::npos) return true;
    text.remove_prefix(comma + 1);
  }
}

}  // namespace mdl32cli
