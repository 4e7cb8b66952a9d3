// clamd's protocol inside TLS, by Schannel, over a connected TcpConnection:
// the handshake, the check of the server's certificate before any byte of
// ours goes out, and records each way, every wait under the caller's
// deadline. TLS 1.2 is asked for (the one version every Schannel offers
// through SCHANNEL_CRED, Wine's too), and an older one agreed is refused.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "engines/clamd/certificate_check.h"
#include "engines/clamd/handshake_failure.h"
#include "engines/clamd/security_api.h"
#include "engines/clamd/tcp_connection.h"
#include "scanner/config.h"

namespace mdl32cli {

// What --engine shows of a TLS server; `handshake` false when there was none.
struct TlsDetails {
  bool handshake = false;
  std::string protocol;  // "TLS 1.2"
  std::string cipher;    // "TLS_ECDHE_RSA_WITH_AES_256_GCM_SHA384", or its parts
  CertificateFacts certificate;
  std::string checkedHow;
  bool accepted = false;  // the certificate passed its check
};

class TlsChannel {
 public:
  explicit TlsChannel(TcpConnection& tcp);
  ~TlsChannel();
  TlsChannel(const TlsChannel&) = delete;
  TlsChannel& operator=(const TlsChannel&) = delete;

  // The handshake with `server` and the check of its certificate by
  // `deadline`; false with why (and fault()) when it is not to be used.
  bool Start(const EngineConfig& config, const ServerAddress& server, const Deadline& deadline, std::string& why);

  TcpConnection::Sent Send(std::string_view bytes, const Deadline& deadline, std::string& why);
  TcpConnection::Received ReceiveUntilNul(const Deadline& deadline, size_t limit, std::string& reply, std::string& why);

  TcpConnection::Fault fault() const { return fault_ != TcpConnection::Fault::kNone ? fault_ : tcp_.fault(); }
  size_t received() const { return received_; }  // bytes of reply, decrypted
  const TlsDetails& details() const { return details_; }

 private:
  struct Handles;
  bool Handshake(const std::wstring& name, const Deadline& deadline, std::string& why);
  // After the handshake: why its key exchange is too weak, or nothing.
  std::string WeakExchange(const SecPkgContext_ConnectionInfo& connection) const;
  bool ReadMore(const Deadline& deadline, std::string& why);
  // Decrypts what has come into plain_; false when more bytes must come first
  // (`more`) or the stream ended or failed (why).
  bool Decrypt(bool& more, std::string& why);
  bool Fail(TcpConnection::Fault fault, std::string text, std::string& why);

  TcpConnection& tcp_;
  std::unique_ptr<Handles> handles_;
  const SecurityApi* api_ = nullptr;
  std::string incoming_;  // ciphertext not yet decrypted
  std::string plain_;     // decrypted, not yet taken
  std::string outgoing_;  // records for the next send
  size_t header_ = 0, trailer_ = 0, maxMessage_ = 0;
  size_t received_ = 0;
  TcpConnection::Fault fault_ = TcpConnection::Fault::kNone;
  TlsDetails details_;
  ServerHandshake server_;  // what the server said in the clear
};

}  // namespace mdl32cli
