// mdl32cli.ini beside mdl32cli.exe: which engine checks the files.
//
//   [engine]
//   kind = clamd                  ; builtin (default) or clamd
//   servers = 127.0.0.1:3310      ; HOST:PORT, ... tried in order
//   connect_timeout = 5           ; seconds to connect to one server
//   scan_timeout = 120            ; seconds for one server's whole answer
//   max_size = 25M                ; largest file that is sent (K, M, G)
//
// Comments start with ';' or '#', also after a value; blanks around '=' and
// CR LF or LF line ends are fine. Without the file the built-in engine serves.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mdl32cli {

inline constexpr char kConfigName[] = "mdl32cli.ini";

enum class EngineKind { kBuiltin, kClamd };

struct ServerAddress {
  std::string host;  // a name, an IPv4 address, or an IPv6 address without its brackets
  std::string port;  // digits, 1 to 65535
  std::string text;  // as written, for messages
};

struct EngineConfig {
  EngineKind kind = EngineKind::kBuiltin;
  std::vector<ServerAddress> servers;
  unsigned connectTimeoutSeconds = 5;
  unsigned scanTimeoutSeconds = 120;   // below the plug-in's five minutes
  uint64_t maxSize = 25ull << 20;
};

// Each second count is 1 to this; the plug-in ends a scanner after 300 s.
inline constexpr unsigned kMaxTimeoutSeconds = 290;
inline constexpr uint64_t kMaxMaxSize = 4ull << 30;  // clamd counts a stream's size in 32 bits

// False with "line N: ..." in `problem` for the first line that is wrong:
// an unknown section or key, a key outside [engine] or given twice, a bad
// value, or "kind = clamd" without servers.
bool ParseConfig(std::string_view text, EngineConfig& config, std::string& problem);

// "HOST:PORT" with HOST a name, IPv4 address or [IPv6 address].
bool ParseServer(std::string_view text, ServerAddress& server, std::string& problem);

}  // namespace mdl32cli
