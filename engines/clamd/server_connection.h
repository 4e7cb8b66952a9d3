// A connection to one server of mdl32cli.ini, plain TCP or (tls://) TLS
// over it, behind one interface of connect, send and receive, each by a
// deadline.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "engines/clamd/tcp_connection.h"
#include "scanner/config.h"

namespace mdl32cli {

class TlsChannel;
struct TlsDetails;

class ServerConnection {
 public:
  using Fault = TcpConnection::Fault;
  using Sent = TcpConnection::Sent;
  using Received = TcpConnection::Received;

  ServerConnection(const EngineConfig& config, const ServerAddress& server);
  ~ServerConnection();
  ServerConnection(const ServerConnection&) = delete;
  ServerConnection& operator=(const ServerConnection&) = delete;

  // TCP, then for tls:// the handshake and the certificate's check, all by `deadline`.
  bool Connect(const Deadline& deadline, std::string& why);
  Sent Send(std::string_view bytes, const Deadline& deadline, std::string& why);
  Received ReceiveUntilNul(const Deadline& deadline, size_t limit, std::string& reply, std::string& why);

  Fault fault() const;
  bool timedOut() const { return tcp_.timedOut(); }
  size_t received() const;
  // tls://: what the handshake showed, also after a certificate was refused; otherwise nullptr.
  const TlsDetails* tls() const;

 private:
  const EngineConfig& config_;
  const ServerAddress& server_;
  TcpConnection tcp_;
  std::unique_ptr<TlsChannel> tls_;
};

}  // namespace mdl32cli
