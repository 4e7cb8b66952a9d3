// A TCP connection whose every wait ends by a deadline: the socket is
// non-blocking and each connect, send and receive waits in select(). (Under
// Wine a blocking send() of a large buffer is not woken when the peer cuts
// the stream, and would wait for ever.)
#pragma once

#include <winsock2.h>

#include <string>
#include <string_view>

#include "common/win32/deadline.h"
#include "engines/clamd/winsock_api.h"

namespace mdl32cli {

// Winsock for the life of the owner, loaded first if need be.
class WinsockSession {
 public:
  WinsockSession();
  ~WinsockSession();
  WinsockSession(const WinsockSession&) = delete;
  WinsockSession& operator=(const WinsockSession&) = delete;
  const std::string& error() const { return error_; }  // empty when Winsock is ready

 private:
  bool started_ = false;
  std::string error_;
};

using tirvex::win32::Deadline;

class TcpConnection {
 public:
  // What kind of failure the last call that failed met, for the remedy.
  enum class Fault {
    kNone,
    kUnknownHost,  // the name cannot be looked up (in time)
    kRefused,      // nothing listens there
    kUnreachable,  // no route, or no answer to the connect in time
    kTimeout,      // connected, but nothing taken or answered in time
    kClosed,       // connected, then closed or reset without a whole reply
    kTooLong,      // a reply, but longer than any of clamd's
    kOther,        // this machine's sockets failed, or a wait on them did
    kTls,          // tls://: no TLS of 1.2 or newer could be agreed or read
    kCertificate,  // tls://: the certificate is not the server's (pin, CA, name)
    kExpired,      // tls://: the certificate has expired
    kNotYetValid,  // tls://: the certificate is not valid yet
    kTlsTimeout,   // tls://: the handshake did not end in time
  };
  Fault fault() const { return fault_; }

  TcpConnection() = default;
  TcpConnection(const TcpConnection&) = delete;
  TcpConnection& operator=(const TcpConnection&) = delete;

  // HOST a name or address; each of its addresses is tried until one takes
  // the connection. False with why not in `why`.
  bool Connect(const std::string& host, const std::string& port, const Deadline& deadline, std::string& why);

  enum class Sent { kAll, kPeerSpoke, kFailed };
  // All of `bytes`, unless the peer has something to say first (kPeerSpoke:
  // read it) or the connection fails (kFailed, why in `why`).
  Sent Send(std::string_view bytes, const Deadline& deadline, std::string& why);

  enum class Received {
    kReply,    // `reply`: the bytes before the first NUL
    kTooLong,  // more than `limit` bytes without a NUL: a reply, but none of clamd's (why in `why`)
    kFailed,   // the connection ended, failed or timed out before the NUL (why in `why`)
  };
  Received ReceiveUntilNul(const Deadline& deadline, size_t limit, std::string& reply, std::string& why);

  // Whatever bytes come first, at most `size` of them (`got`), for a layer
  // such as TLS that frames its own records: kReply, or kFailed as above.
  Received ReceiveSome(const Deadline& deadline, char* buffer, size_t size, size_t& got, std::string& why);

  // After a failure: whether it was a deadline that ran out (not the peer
  // ending the connection), and how many bytes of a reply had come in all.
  bool timedOut() const { return timedOut_; }
  // Whether the last receive ended because the peer closed the connection
  // (not by a reset or another socket error).
  bool closedByPeer() const { return closedByPeer_; }
  size_t received() const { return received_; }

 private:
  enum class Step { kConnected, kNext, kStop };
  // One address of the host: connected, try the next address, or stop (the deadline passed).
  Step ConnectTo(const addrinfo& address, const Deadline& deadline, std::string& why);

  enum class Took { kBytes, kTimedOut, kWaitFailed, kClosed, kFailed };
  // One receive, by `deadline`: `got` bytes (at most `size`), or how it
  // ended, with fault() and timedOut() set; kWaitFailed and kFailed leave the
  // socket error in `error`. The callers word what it means to them.
  Took ReceiveOnce(const Deadline& deadline, char* buffer, size_t size, size_t& got, int& error);

  LoadedSocket socket_;
  bool timedOut_ = false;
  bool closedByPeer_ = false;
  size_t received_ = 0;
  Fault fault_ = Fault::kNone;
};

// "connection refused (error 10061)" and the like.
std::string SocketErrorText(int code);

// What a deadline allowed from its start, as "5 s".
std::string Seconds(DWORD milliseconds);

}  // namespace mdl32cli
