// What a failed TLS handshake means. Schannel's status alone says little
// (Wine's says SEC_E_INTERNAL_ERROR for most causes), so the server's side of
// the handshake is read as it passes, while it is still in the clear: the
// version its hello chose, whether it asked for a client certificate, the
// size of its chain, its Diffie-Hellman group, and the alert it ended with.
// On Windows, whose statuses say more, these only add to the status's words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace mdl32cli {

class ServerHandshake {
 public:
  // The bytes as they came from the server, in order.
  void Feed(std::string_view bytes);

  int version() const { return version_; }  // its hello's, 0x0303 for TLS 1.2; 0: none seen
  bool askedForCertificate() const { return askedForCertificate_; }
  int alert() const { return alert_; }  // the description of its first alert; -1: none
  size_t chainBytes() const { return chainBytes_; }
  size_t certificates() const { return certificates_; }
  // The bits of the prime its ServerKeyExchange names first, which is the
  // Diffie-Hellman group's where the key exchange is DHE; 0: none seen.
  unsigned dhPrimeBits() const { return dhPrimeBits_; }

 private:
  void Message(unsigned type, std::string_view body);

  std::string records_;   // not yet a whole record
  std::string messages_;  // not yet a whole handshake message
  bool clear_ = true;     // until its ChangeCipherSpec
  int version_ = 0;
  bool askedForCertificate_ = false;
  int alert_ = -1;
  size_t chainBytes_ = 0, certificates_ = 0;
  unsigned dhPrimeBits_ = 0;
};

// "SEC_E_INTERNAL_ERROR, 0x80090304" and the like.
std::string SspiStatusName(uint32_t status);

// What the server's side tells of why the handshake ended: its alert, an
// old version it chose, or a client certificate it asked for and did not
// get; empty when it told nothing.
std::string ServerSideCause(const ServerHandshake& server, bool gaveClientCertificate);

// "the handshake failed (NAME): CAUSE", the cause from what the server said
// where it said anything; a client certificate is named only when the server
// asked for one.
std::string HandshakeFailureText(uint32_t status, const ServerHandshake& server, bool gaveClientCertificate);

}  // namespace mdl32cli
