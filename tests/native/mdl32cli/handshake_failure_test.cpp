// What a failed handshake is said to mean, from Schannel's status and the
// server's side of the handshake in the clear, fed in pieces of any size.
#include "engines/clamd/handshake_failure.h"

#include <gtest/gtest.h>

#include <string>

namespace mdl32cli {
namespace {

// A TLS record: its type, the version bytes 3 and 3, and the payload's length in two bytes, high
// byte first. Alert(40) comes out as the bytes 21, 3, 3, 0, 2, 2, 40.
std::string Record(unsigned type, const std::string& payload) {
  return std::string{static_cast<char>(type), '\x03', '\x03', static_cast<char>(payload.size() >> 8),
                     static_cast<char>(payload.size() & 0xff)} +
         payload;
}

// A handshake message has a header of its own inside the record, with the length in three bytes.
// For the 24012 bytes of the chain below they are 0x00, 0x5D, 0xCC.
std::string Message(unsigned type, const std::string& body) {
  return std::string{static_cast<char>(type), static_cast<char>(body.size() >> 16),
                     static_cast<char>((body.size() >> 8) & 0xff), static_cast<char>(body.size() & 0xff)} +
         body;
}

// A version, 32 random bytes, an empty session id, one cipher suite and no compression: 38 bytes,
// with no extensions. The last string is given its length because its literal holds a zero byte,
// where it would otherwise end.
std::string Hello(unsigned version) {
  return Message(2, std::string{static_cast<char>(version >> 8), static_cast<char>(version & 0xff)} +
                        std::string(32, 'r') + std::string(1, '\0') + std::string("\xc0\x2f\x00", 3));
}

std::string Alert(unsigned description) { return Record(21, std::string{'\x02', static_cast<char>(description)}); }

// dh_p of `bytes` bytes whose top byte is `top`, then g and Ys as nothing matters.
std::string KeyExchange(size_t bytes, char top) {
  // bytes must be at least 1, since prime[0] is written, and below 65536 to fit the two length
  // bytes.
  std::string prime(bytes, '\xff');
  prime[0] = top;
  return Message(12, std::string{static_cast<char>(bytes >> 8), static_cast<char>(bytes & 0xff)} + prime +
                         std::string("\x00\x01\x02", 3));
}

constexpr uint32_t kInternalError = 0x80090304;

TEST(HandshakeFailure, NamesTheCauseTheServerGaveOrSchannelsStatus) {
  const std::string hello = Record(22, Hello(0x0303));
  // Both messages share one record, so a reader that took one message per record would miss the
  // request for a certificate.
  const std::string askedForCertificate = Record(22, Hello(0x0303) + Message(13, std::string(4, '\x01')));
  // One alert can mean different things: handshake_failure after a bare hello is about cipher
  // suites, but after a certificate request it is about the client certificate not given. With
  // gave true the certificate itself was refused, and advice to set one would mislead.
  const struct {
    const char* what;
    std::string server;  // bytes from the server
    uint32_t status;
    bool gave;
    std::string said;
    bool namesClientCertificate;
  } cases[] = {
      {"nothing heard", "", kInternalError, false,
       "(SEC_E_INTERNAL_ERROR, 0x80090304): it offers no TLS 1.2, or no cipher suite", false},
      {"a hello, then nothing", hello, kInternalError, false, "no key exchange that both sides accept", false},
      {"TLS 1.3 alone", Alert(70), kInternalError, false, "it refused TLS 1.2 (its alert protocol_version)", false},
      {"no common cipher", hello + Alert(40), kInternalError, false,
       "no cipher suite or key exchange that both sides accept (its alert handshake_failure)", false},
      {"a client certificate wanted", askedForCertificate + Alert(40), kInternalError, false,
       "it wants a client certificate (its alert handshake_failure): set tls_client_certificate", true},
      {"a client certificate refused", askedForCertificate + Alert(48), kInternalError, true,
       "it refused the client certificate (its alert unknown_ca)", false},
      {"asked, with no alert", askedForCertificate, kInternalError, false,
       "it asks for a client certificate: set tls_client_certificate", true},
      {"TLS 1.0 chosen", Record(22, Hello(0x0301)), 0x80090331, false,
       "(SEC_E_ALGORITHM_MISMATCH, 0x80090331): it chose TLS 1.0, older than TLS 1.2", false},
      {"no cipher, by Schannel", "", 0x80090331, false, "no cipher suite or key exchange that both sides accept",
       false},
      {"not TLS", "", 0x80090308, false, "(SEC_E_INVALID_TOKEN, 0x80090308): what came back is no TLS", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Pieces of one byte split every header, pieces of seven cut at other places, and the last
    // size feeds everything at once.
    for (size_t piece : {size_t{1}, size_t{7}, c.server.size() + 1}) {
      // Feed builds on what earlier calls left behind, so each piece size needs a new reader.
      ServerHandshake server;
      for (size_t at = 0; at < c.server.size(); at += piece) server.Feed(c.server.substr(at, piece));
      const std::string text = HandshakeFailureText(c.status, server, c.gave);
      // rfind from position 0 can match only at the start, so this checks how the text begins.
      EXPECT_EQ(text.rfind("the handshake failed (", 0), 0u) << text;
      EXPECT_NE(text.find(c.said), std::string::npos) << text;
      EXPECT_EQ(text.find("tls_client_certificate") != std::string::npos, c.namesClientCertificate) << text;
    }
  }
}

TEST(HandshakeFailure, ReadsTheDiffieHellmanGroupAndTheChainsSize) {
  // Bits count from the highest one set: 129 bytes topped by 0x01 give 128 * 8 + 1 = 1025. A
  // leading zero byte adds nothing, so 130 bytes give 129 * 8 = 1032.
  const struct {
    size_t bytes;
    char top;
    unsigned bits;
  } groups[] = {{128, '\xff', 1024}, {256, '\x80', 2048}, {129, '\x01', 1025}, {130, '\0', 1032}};
  for (const auto& g : groups) {
    ServerHandshake server;
    server.Feed(Record(22, Hello(0x0303) + KeyExchange(g.bytes, g.top)));
    EXPECT_EQ(server.dhPrimeBits(), g.bits) << g.bytes << " bytes";
  }
  // Three certificates of 8000 bytes, in records of at most 16 KiB; nothing after ChangeCipherSpec is read.
  std::string body;
  // Each entry is a length in three bytes, 0x001F40 = 8000, and the certificate, so three make
  // 24009 bytes. The three bytes for the list's length bring that to the 24012 expected below.
  for (int i = 0; i < 3; ++i) body += std::string("\x00\x1f\x40", 3) + std::string(8000, 'c');
  const std::string chain = Message(11, std::string{'\0', static_cast<char>(body.size() >> 8),
                                                    static_cast<char>(body.size() & 0xff)} + body);
  ServerHandshake server;
  // With its header the message is 24016 bytes and goes out as records of 16384 and 7632, which
  // the reader must join.
  for (size_t at = 0; at < chain.size(); at += 16384) server.Feed(Record(22, chain.substr(at, 16384)));
  // After ChangeCipherSpec the bytes are encrypted, so what looks like an alert there means
  // nothing and alert() stays at -1.
  server.Feed(Record(20, "\x01") + Alert(40));
  EXPECT_EQ(server.certificates(), 3u);
  EXPECT_EQ(server.alert(), -1);
  EXPECT_NE(HandshakeFailureText(kInternalError, server, false).find("its chain of 3 certificates is 24012 bytes"),
            std::string::npos);
}

}  // namespace
}  // namespace mdl32cli
