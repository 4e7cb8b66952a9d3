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
// names and the kind are taken in any letter case. The file may be ANSI,
// UTF-8 (with or without a BOM) or UTF-16 in either byte order (Notepad's
// "Unicode"). A file that exists must set kind; only without the file does
// the built-in engine serve.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/time_budget.h"

namespace mdl32cli {

inline constexpr char kConfigName[] = "mdl32cli.ini";

enum class EngineKind { kBuiltin, kClamd };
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
  EngineKind kind = EngineKind::kBuiltin;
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

// What serves without mdl32cli.ini: the built-in engine, every key at its default.
EngineConfig DefaultConfig();

// The problem for UTF-16 with an odd number of bytes or a lone surrogate.
inline constexpr std::string_view kBrokenUtf16 =
    "it is saved as UTF-16 (Unicode) but is cut short or damaged: save it again as ANSI or UTF-8";

// The file's bytes as 8-bit text: a UTF-8 BOM is dropped, UTF-16 (with a BOM,
// or without one when the first character shows the byte order) becomes
// UTF-8, anything else is taken as it is. False (kBrokenUtf16) for UTF-16
// that cannot be read.
bool DecodeSettingsText(std::string_view bytes, std::string& text, std::string& problem);

// False with the problem in `problem`. A wrong line is named ("line N: ..."):
// an unknown section or key, a key outside [engine] or given twice, a bad
// value, "kind = clamd" without servers, or a key of clamd's with the
// built-in engine; a comment sign right after a value with no blank before it
// ("127.0.0.1;3310"), since the value it cuts off is seldom what was meant.
// A text that sets no kind at all, or broken UTF-16, is refused as a whole.
bool ParseConfig(std::string_view bytes, EngineConfig& config, std::string& problem);

// "HOST:PORT" with HOST a name, IPv4 address or [IPv6 address]; "tls://" in
// front (any letter case) for TLS, optionally with "NAME@" before the host.
bool ParseServer(std::string_view text, ServerAddress& server, std::string& problem);

}  // namespace mdl32cli
