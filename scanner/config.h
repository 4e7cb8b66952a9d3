// mdl32cli.ini beside mdl32cli.exe: which engine checks the files.
//
//   [engine]
//   kind = clamd                  ; clamd, or builtin (the demo engine)
//   servers = 127.0.0.1:3310      ; HOST:PORT, ... tried in order; tls://HOST:PORT speaks TLS,
//                                 ; tls://NAME@HOST:PORT wants NAME in the certificate
//   connect_timeout = 5           ; seconds to connect to one server
//   scan_timeout = 120            ; seconds for one server's whole answer
//   max_size = 25M                ; largest file that is sent (K, M, G)
//   order = listed                ; listed, or random: where each check starts
//   retry_after = 30              ; seconds a server that failed is tried last (0: off)
//   retries = 1                   ; extra attempts on a server that reset before replying
//   max_db_age = 3                ; days; an older database is a problem for doctor (0: off)
//   tls_pin = HEX, ...            ; tls:// servers: SHA-256 of the certificate or its public key
//   tls_ca_file = C:\ca.pem       ; tls:// servers: signed by a CA of this PEM or DER file
//   tls_client_certificate = HEX  ; SHA-1 thumbprint of a certificate in the machine's MY store
//
// A tls:// server is checked by the system's trusted roots and its name,
// unless tls_pin or tls_ca_file (not both) says otherwise; nothing turns the
// check off.
//
// Comments start with ';' or '#', also after a value (with a blank before
// them); blanks around '=' and CR LF or LF line ends are fine. Section and key
// names and the kind are taken in any letter case. The file's bytes become
// text in settings_text.h. The file must set kind: without the file, or
// without kind, no engine serves; the built-in engine only where kind says so.
//
// These rules know nothing of Windows, so that other programs (an installer
// that writes the file) can hold a value against them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/time_budget.h"

namespace mdl32cli {

inline constexpr char kConfigName[] = "mdl32cli.ini";

enum class EngineKind { kNone, kBuiltin, kClamd };  // kNone: no settings say which
enum class ServerOrder { kListed, kRandom };

struct ServerAddress {
  std::string host;  // a name, an IPv4 address, or an IPv6 address without its brackets
  std::string port;  // digits, 1 to 65535
  std::string text;  // as written, for messages
  bool tls = false;  // tls://: clamd's protocol inside TLS
  std::string name;  // tls://: the name the certificate must carry (the host unless NAME@ gives one)
};

// The values of every key; DefaultConfig() gives each key's default.
struct EngineConfig {
  EngineKind kind = EngineKind::kNone;
  std::vector<ServerAddress> servers;
  unsigned connectTimeoutSeconds = 0;
  unsigned scanTimeoutSeconds = 0;
  uint64_t maxSize = 0;
  ServerOrder order = ServerOrder::kListed;
  unsigned retryAfterSeconds = 0;  // 0: a failed server is not remembered
  unsigned retries = 0;            // per server, after a reset before any reply
  unsigned maxDbAgeDays = 0;       // 0: the database's age is not judged
  std::vector<std::string> tlsPins;  // 64 lower-case hex digits each; empty: not pinned
  std::string tlsCaFile;             // empty: the system's trusted roots
  std::string tlsClientCertificate;  // 40 lower-case hex digits; empty: none
};

// Each second count is 1 to this: no wait may be longer than the whole run.
inline constexpr unsigned kMaxTimeoutSeconds = tirvex::kScannerRunMs / 1000;
inline constexpr uint64_t kMaxMaxSize = 4ull << 30;  // clamd counts a stream's size in 32 bits
inline constexpr unsigned kMaxRetryAfterSeconds = 86400;
inline constexpr unsigned kMaxRetries = 5;  // each attempt and pause stays inside the 290 s of a check
inline constexpr unsigned kMaxDbAgeDays = 365;
// `mdl32cli --engine` proves every server at once, each on its own thread
// within the report's one 40 s budget (kEngineReportMs). Each thread
// reserves a 2 MiB stack (the programs' default), so 64 take 128 MiB of the
// 2 GiB a 32-bit process has; 600 took 1.2 GiB, and such runs failed as a
// lack of memory does (an allocation that throws in a thread ends the
// program; socket calls fail). A longer list is a farm for HAProxy
// (docs/haproxy.cfg.example), not for this list.
inline constexpr size_t kMaxServers = 64;

// Every key at its default; kind has none.
EngineConfig DefaultConfig();

// `text` as DecodeSettingsText gives it (ASCII and UTF-8 as they are). False
// with the problem in `problem`. A wrong line is named ("line N: ..."):
// an unknown section or key, a key outside [engine] or given twice, a bad
// value, "kind = clamd" without servers, more than kMaxServers servers, a
// server given twice, a key of clamd's with the built-in engine; a comment sign right after a value with no blank before it
// ("127.0.0.1;3310"), since the value it cuts off is seldom what was meant.
// A text that sets no kind at all is refused as a whole.
bool ParseConfig(std::string_view text, EngineConfig& config, std::string& problem);

// "HOST:PORT" with HOST a name, IPv4 address or [IPv6 address]; "tls://" in
// front (any letter case) for TLS, optionally with "NAME@" before the host.
bool ParseServer(std::string_view text, ServerAddress& server, std::string& problem);
// A list of those, separated by commas with blanks around them, as 'servers' takes it.
bool ParseServers(std::string_view text, std::vector<ServerAddress>& servers, std::string& problem);

}  // namespace mdl32cli
