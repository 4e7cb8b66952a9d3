#include "engines/clamd/server_connection.h"

#include "engines/clamd/tls_channel.h"

namespace mdl32cli {

ServerConnection::ServerConnection(const EngineConfig& config, const ServerAddress& server)
    : config_(config), server_(server) {}

// Defined here, where TlsChannel is complete: the header only declares it, and unique_ptr needs
// the whole type to delete it.
ServerConnection::~ServerConnection() = default;

bool ServerConnection::Connect(const Deadline& deadline, std::string& why) {
  if (!tcp_.Connect(server_.host, server_.port, deadline, why)) return false;
  if (!server_.tls) return true;
  // Set before the handshake and kept if that fails, so that fault() and tls() can still report on
  // it.
  tls_ = std::make_unique<TlsChannel>(tcp_);
  return tls_->Start(config_, server_, deadline, why);
}

ServerConnection::Sent ServerConnection::Send(std::string_view bytes, const Deadline& deadline, std::string& why) {
  return tls_ ? tls_->Send(bytes, deadline, why) : tcp_.Send(bytes, deadline, why);
}

ServerConnection::Received ServerConnection::ReceiveUntilNul(const Deadline& deadline, size_t limit, std::string& reply,
                                                             std::string& why) {
  return tls_ ? tls_->ReceiveUntilNul(deadline, limit, reply, why)
              : tcp_.ReceiveUntilNul(deadline, limit, reply, why);
}

ServerConnection::Fault ServerConnection::fault() const { return tls_ ? tls_->fault() : tcp_.fault(); }
size_t ServerConnection::received() const { return tls_ ? tls_->received() : tcp_.received(); }
const TlsDetails* ServerConnection::tls() const { return tls_ ? &tls_->details() : nullptr; }

}  // namespace mdl32cli
