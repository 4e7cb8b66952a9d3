/*
 * Builds a fixed ClientHello by hand and sends it over a connection of its own, then judges the
 * server by the first byte that comes back; no handshake is carried through.
 */
#include "engines/clamd/tls_probe.h"

#include <string>

namespace mdl32cli {
namespace {

// Big-endian, as TLS writes its lengths: 300 in two bytes is 0x01 0x2c.
std::string Length(size_t size, int bytes) {
  std::string text;
  for (int i = bytes - 1; i >= 0; --i) text += static_cast<char>((size >> (8 * i)) & 0xff);
  return text;
}

// A TLS 1.2 hello any TLS server answers, if only with an alert.
std::string ClientHello() {
  // The explicit lengths are needed because these strings contain NUL bytes, where a plain literal
  // would end; change them together with the bytes.
  const std::string suites("\xc0\x2f\xc0\x2b\xc0\x30\xc0\x2c\x00\x9e\x00\x9f\x00\x9c\x00\x9d", 16);
  const std::string groups("\x00\x0a\x00\x06\x00\x04\x00\x17\x00\x18", 10);
  const std::string points("\x00\x0b\x00\x02\x01\x00", 6);
  const std::string signatures("\x00\x0d\x00\x08\x00\x06\x04\x01\x04\x03\x08\x04", 12);
  const std::string extensions = groups + points + signatures;
  const std::string body = std::string("\x03\x03", 2) + std::string(32, '\x5a') + std::string(1, '\0') +
                           Length(suites.size(), 2) + suites + std::string("\x01\x00", 2) +
                           Length(extensions.size(), 2) + extensions;
  const std::string handshake = "\x01" + Length(body.size(), 3) + body;
  return std::string("\x16\x03\x01", 3) + Length(handshake.size(), 2) + handshake;
}

}  // namespace

bool AnswersTlsHello(const ServerAddress& server, const Deadline& deadline) {
  TcpConnection tcp;
  std::string why;
  if (!tcp.Connect(server.host, server.port, deadline, why)) return false;
  // kPeerSpoke goes on to the read, since an early answer can be judged too.
  if (tcp.Send(ClientHello(), deadline, why) == TcpConnection::Sent::kFailed) return false;
  char first = 0;
  size_t got = 0;
  return tcp.ReceiveSome(deadline, &first, 1, got, why) == TcpConnection::Received::kReply && got == 1 &&
         LooksLikeTls(std::string_view(&first, 1));
}

}  // namespace mdl32cli
