// Whether a server named without tls:// is a TLS port. A terminator given
// clamd's plain command answers with an alert or, as stunnel does, closes at
// once; so when one closes unanswered a second connection offers a TLS
// hello, and an answer in TLS's framing tells it. Only the engine report
// asks this, once per such server.
#pragma once

#include <string_view>

#include "engines/clamd/tcp_connection.h"
#include "scanner/config.h"

namespace mdl32cli {

// A reply's first byte that only TLS sends first: an alert or a handshake record.
inline bool LooksLikeTls(std::string_view reply) {
  return !reply.empty() && (reply[0] == '\x15' || reply[0] == '\x16');
}

// A new connection to `server` answers a TLS hello in TLS, by `deadline`.
bool AnswersTlsHello(const ServerAddress& server, const Deadline& deadline);

}  // namespace mdl32cli
