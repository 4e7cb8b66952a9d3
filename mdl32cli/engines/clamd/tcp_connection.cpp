/*
 * Speaks TCP through Winsock with a deadline on each wait. A WinsockSession must be started first,
 * since the calls go through the function table it loads; Connect then finds the host's addresses
 * and tries them in turn, and Send and the two receive methods move bytes over the socket it
 * leaves open. That socket is non-blocking, so waiting happens in Wait, by select(), up to an
 * absolute tick time that several calls can share. A failure leaves its text in `why` and its kind
 * in `fault_`, which the caller can read afterwards.
 */
#include "mdl32cli/engines/clamd/tcp_connection.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "common/win32/system_message.h"
#include "mdl32cli/engines/clamd/clamd_protocol.h"

namespace mdl32cli {
namespace {

// Only called once a WinsockSession has loaded it.
const WinsockApi& Api() { return *Winsock(); }

// A unique_ptr does not call its deleter for a null pointer, so an empty list never reaches
// freeaddrinfo.
struct AddressListFree {
  void operator()(addrinfo* list) const { Winsock()->freeaddrinfo(list); }
};
using AddressList = std::unique_ptr<addrinfo, AddressListFree>;

// A name lookup that a thread of its own makes, so that the caller can stop
// waiting at its deadline: getaddrinfo takes no deadline, and a resolver that
// does not answer would hold the check for as long as it likes. A lookup given
// up on finishes on its own and frees what it found; the thread holds Winsock
// for itself meanwhile (a session of its own, and a reference to the module,
// which the process's end would otherwise free under it).
struct Lookup {
  // Copies, because the thread may still read them after the caller has given up and its own
  // strings are gone.
  std::string host, port;
  addrinfo hints = {};
  // Guards `finished`, `status` and `found`, which the thread fills and the caller reads.
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  int status = 0;
  AddressList found;
};

// The addresses of HOST:PORT, found by `deadline`. A numeric address needs
// no lookup and is taken at once.
int Resolve(const std::string& host, const std::string& port, Deadline deadline, AddressList& addresses,
            bool& timedOut) {
  timedOut = false;
  addrinfo hints = {};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  // With this flag getaddrinfo only parses the text and asks no resolver, so the call is quick
  // enough to make without a deadline.
  hints.ai_flags = AI_NUMERICHOST;
  addrinfo* found = nullptr;
  int status = Api().getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
  addresses.reset(found);
  if (status != EAI_NONAME) return status;

  // Shared by this function and the thread, so that whichever finishes last frees it, also when
  // the wait below is given up.
  const auto lookup = std::make_shared<Lookup>();
  lookup->host = host;
  lookup->port = port;
  lookup->hints = hints;
  lookup->hints.ai_flags = 0;
  try {
    // HoldWinsock() runs here in the caller, before the thread starts, so there is no moment at
    // which the thread runs without its hold on the module.
    std::thread([lookup, hold = HoldWinsock()] {
      WSADATA data;
      const bool started = Api().WSAStartup(MAKEWORD(2, 2), &data) == 0;
      addrinfo* list = nullptr;
      const int result = Api().getaddrinfo(lookup->host.c_str(), lookup->port.c_str(), &lookup->hints, &list);
      {
        const std::lock_guard<std::mutex> lock(lookup->mutex);
        lookup->status = result;
        lookup->found.reset(list);
        lookup->finished = true;
      }
      lookup->done.notify_all();
      if (started) Api().WSACleanup();
    }).detach();
  } catch (const std::system_error&) {
    return WSATRY_AGAIN;  // no thread: no lookup, and so no connection
  }
  std::unique_lock<std::mutex> lock(lookup->mutex);
  const Deadline now = GetTickCount64();
  // The predicate covers a lookup that finished before the wait began as well as false wake-ups.
  // With the deadline already past, the wait is 0 ms and only looks whether the result is there.
  if (!lookup->done.wait_for(lock, std::chrono::milliseconds(deadline > now ? deadline - now : 0),
                             [&] { return lookup->finished; })) {
    // Tells the caller's own deadline apart from an error that the resolver returned; Connect
    // looks at this flag before the status.
    timedOut = true;
    return WSAETIMEDOUT;
  }
  addresses = std::move(lookup->found);
  return lookup->status;
}

// What select() may wait, in the form it takes; zero once the deadline passed.
timeval TimeLeft(Deadline deadline) {
  const Deadline now = GetTickCount64();
  const Deadline left = deadline > now ? deadline - now : 0;
  timeval time;
  time.tv_sec = static_cast<long>(left / 1000);
  // The rest below a second goes into microseconds: 2350 ms left become 2 s and 350000 us.
  time.tv_usec = static_cast<long>(left % 1000) * 1000;
  return time;
}

// Waits until the socket is readable, writable (when asked) or failed; false at the deadline.
bool Wait(SOCKET socket, bool forWrite, Deadline deadline, bool& readable, bool& writable, bool& failed) {
  fd_set reads, writes, errors;
  FD_ZERO(&reads);
  FD_ZERO(&writes);
  FD_ZERO(&errors);
  FD_SET(socket, &reads);
  if (forWrite) FD_SET(socket, &writes);
  // Winsock reports a failed non-blocking connect in this set and not in the write set, so without
  // it a refused connection would be noticed only at the deadline.
  FD_SET(socket, &errors);
  timeval time = TimeLeft(deadline);
  // Winsock ignores the first argument. When this returns false, the three flags keep the values
  // the caller gave them.
  if (Api().select(0, &reads, forWrite ? &writes : nullptr, &errors, &time) <= 0) return false;
  readable = InSet(socket, reads);
  writable = InSet(socket, writes);
  failed = InSet(socket, errors);
  return true;
}

// Sorts a connect error into the kinds that callers tell apart. The system's own WSAETIMEDOUT
// counts as unreachable, just as Connect reports a connection that its deadline cut off.
TcpConnection::Fault FaultOf(int code) {
  switch (code) {
    case WSAECONNREFUSED: return TcpConnection::Fault::kRefused;
    case WSAENETUNREACH:
    case WSAEHOSTUNREACH:
    case WSAENETDOWN:
    case WSAETIMEDOUT:
    case WSAEADDRNOTAVAIL: return TcpConnection::Fault::kUnreachable;
    case WSAECONNRESET:
    case WSAECONNABORTED: return TcpConnection::Fault::kClosed;
    default: return TcpConnection::Fault::kOther;
  }
}

// The time that was allowed, not the time that passed, rounded to the nearest second: 4600 ms give
// "5 s" and 400 ms give "0 s".
std::string Seconds(Deadline from, Deadline deadline) {
  return std::to_string((deadline - from + 500) / 1000) + " s";
}

}  // namespace

WinsockSession::WinsockSession() {
  std::string why;
  if (Winsock(&why) == nullptr) {
    error_ = "the network cannot be used (" + why + ")";
    return;
  }
  WSADATA data;
  // WSAStartup returns its error code itself; WSAGetLastError cannot be relied on before Winsock
  // has started.
  const int status = Api().WSAStartup(MAKEWORD(2, 2), &data);
  started_ = status == 0;
  if (!started_) error_ = "the network cannot be used (" + SocketErrorText(status) + ")";
}

WinsockSession::~WinsockSession() {
  // Winsock counts startups and cleanups per process, so only a startup that succeeded may be
  // undone here.
  if (started_) Api().WSACleanup();
}

// An absolute time rather than a length, so that steps given the same deadline share one allowance
// instead of each starting anew.
Deadline DeadlineIn(unsigned milliseconds) { return GetTickCount64() + milliseconds; }

// The lookup and all connection attempts share `deadline`. The first address that connects wins;
// if none does, `why` and `fault_` tell of the last one tried.
bool TcpConnection::Connect(const std::string& host, const std::string& port, Deadline deadline,
                            std::string& why) {
  const Deadline start = GetTickCount64();
  AddressList addresses;
  bool timedOut = false;
  const int status = Resolve(host, port, deadline, addresses, timedOut);
  if (timedOut) {
    why = "the host was not found within " + Seconds(start, deadline);
    fault_ = Fault::kUnknownHost;
    return false;
  }
  if (status != 0) {
    why = "the host cannot be found (" + SocketErrorText(status) + ")";
    fault_ = Fault::kUnknownHost;
    return false;
  }
  // These values stand only if the lookup succeeded with an empty list; otherwise the loop
  // replaces them.
  fault_ = Fault::kOther;
  why = "no address";
  for (const addrinfo* address = addresses.get(); address != nullptr; address = address->ai_next) {
    // The reset also closes the socket of the address tried before.
    socket_.reset(Api().socket(address->ai_family, address->ai_socktype, address->ai_protocol));
    u_long nonBlocking = 1;
    // Non-blocking mode must be set before connect(), which would otherwise hold the caller for
    // the system's own timeout whatever the deadline says.
    if (!socket_ || Api().ioctlsocket(socket_.get(), FIONBIO, &nonBlocking) != 0) {
      why = SocketErrorText(Api().WSAGetLastError());
      fault_ = Fault::kOther;
      continue;
    }
    if (Api().connect(socket_.get(), address->ai_addr, static_cast<int>(address->ai_addrlen)) == 0) {
      why.clear();
      fault_ = Fault::kNone;
      return true;
    }
    const int code = Api().WSAGetLastError();
    // WSAEWOULDBLOCK is the normal answer here and means the connection is under way. Any other
    // code is a failure at once, and the next address gets its turn.
    if (code != WSAEWOULDBLOCK) {
      why = SocketErrorText(code);
      fault_ = FaultOf(code);
      continue;
    }
    bool readable = false, writable = false, failed = false;
    if (!Wait(socket_.get(), true, deadline, readable, writable, failed)) {
      why = "no connection within " + Seconds(start, deadline);
      fault_ = Fault::kUnreachable;
      // Leaves the loop instead of going on to the next address, because the shared deadline is
      // used up.
      break;
    }
    int error = 0;
    int size = sizeof error;
    // The outcome of a connect that finished in the background is kept in SO_ERROR; zero means no
    // error was recorded.
    Api().getsockopt(socket_.get(), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size);
    if (writable && !failed && error == 0) {
      why.clear();
      fault_ = Fault::kNone;
      return true;
    }
    // A failure without a recorded code is reported as a refused connection, so that the text
    // never speaks of error 0.
    why = SocketErrorText(error != 0 ? error : WSAECONNREFUSED);
    fault_ = FaultOf(error != 0 ? error : WSAECONNREFUSED);
  }
  // Reached only without a connection: the half-open socket is closed, so none is left behind
  // after a false result.
  socket_.reset();
  return false;
}

// Sends all of `bytes` unless the peer has something to say first. kAll means that the system took
// the bytes, not that the peer has read them; empty input gives kAll without touching the socket.
TcpConnection::Sent TcpConnection::Send(std::string_view bytes, Deadline deadline, std::string& why) {
  while (!bytes.empty()) {
    bool readable = false, writable = false, failed = false;
    if (!Wait(socket_.get(), true, deadline, readable, writable, failed)) {
      timedOut_ = true;
      why = "the file was not taken in time";
      fault_ = Fault::kTimeout;
      return Sent::kFailed;
    }
    // Looked at before writing, so that a reply sent in the middle of the data is not missed. A
    // connection closed by the peer also shows as readable. The rest of the bytes stays unsent,
    // and `why` and `fault_` are not set.
    if (readable) return Sent::kPeerSpoke;
    if (failed) {
      int error = 0;
      int size = sizeof error;
      Api().getsockopt(socket_.get(), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size);
      why = "sending failed (" + SocketErrorText(error != 0 ? error : WSAECONNRESET) + ")";
      fault_ = Fault::kClosed;
      return Sent::kFailed;
    }
    if (!writable) continue;
    const int sent = Api().send(socket_.get(), bytes.data(), static_cast<int>(bytes.size()), 0);
    if (sent == SOCKET_ERROR) {
      // The room that select() saw may be gone by now; that is no error, and the loop waits again.
      if (Api().WSAGetLastError() == WSAEWOULDBLOCK) continue;
      why = "sending failed (" + SocketErrorText(Api().WSAGetLastError()) + ")";
      fault_ = Fault::kClosed;
      return Sent::kFailed;
    }
    // A non-blocking send may take only part: if 10 of 30 bytes went out, the next round offers
    // the other 20.
    bytes.remove_prefix(static_cast<size_t>(sent));
  }
  return Sent::kAll;
}

// Collects pieces of up to 512 bytes in a ReplyReader until it has a whole reply or finds it too
// long. The deadline holds for the whole reply, so a peer that sends a byte now and then cannot
// stretch it. `reply` is set only with kReply.
TcpConnection::Received TcpConnection::ReceiveUntilNul(Deadline deadline, size_t limit, std::string& reply,
                                                        std::string& why) {
  const Deadline start = GetTickCount64();
  ReplyReader reader(limit);
  char buffer[512];
  for (;;) {
    bool readable = false, writable = false, failed = false;
    if (!Wait(socket_.get(), false, deadline, readable, writable, failed)) {
      timedOut_ = true;
      why = "no whole reply within " + Seconds(start, deadline);
      fault_ = Fault::kTimeout;
      return Received::kFailed;
    }
    // Called without looking at the flags, since recv itself tells data, an end and an error
    // apart.
    const int got = Api().recv(socket_.get(), buffer, sizeof buffer, 0);
    // Zero bytes mean that the peer closed its side in an orderly way; what the reader has seen so
    // far decides which text fits.
    if (got == 0) {
      why = reader.received() == 0 ? "the connection was closed without a reply"
                                   : "the connection was closed in the middle of a reply";
      fault_ = Fault::kClosed;
      return Received::kFailed;
    }
    if (got == SOCKET_ERROR) {
      if (Api().WSAGetLastError() == WSAEWOULDBLOCK) continue;
      why = "receiving failed (" + SocketErrorText(Api().WSAGetLastError()) + ")";
      fault_ = Fault::kClosed;
      return Received::kFailed;
    }
    // Adds up over calls and also counts the bytes of a reply that never became whole.
    received_ += static_cast<size_t>(got);
    switch (reader.Feed(std::string_view(buffer, static_cast<size_t>(got)))) {
      case ReplyReader::State::kMore: break;
      case ReplyReader::State::kWhole:
        reply = reader.reply();
        return Received::kReply;
      case ReplyReader::State::kTooLong:
        why = TooLongReplyText(reader.received());
        fault_ = Fault::kTooLong;
        return Received::kTooLong;
    }
  }
}

// Returns as soon as some bytes are there, from 1 to `size`, without looking for an end of the
// reply. `size` must be above zero, because a count of 0 is taken for a closed connection. `got`
// is set only with kReply.
TcpConnection::Received TcpConnection::ReceiveSome(Deadline deadline, char* buffer, size_t size, size_t& got,
                                                    std::string& why) {
  const Deadline start = GetTickCount64();
  for (;;) {
    bool readable = false, writable = false, failed = false;
    if (!Wait(socket_.get(), false, deadline, readable, writable, failed)) {
      timedOut_ = true;
      why = "no answer within " + Seconds(start, deadline);
      fault_ = Fault::kTimeout;
      return Received::kFailed;
    }
    const int count = Api().recv(socket_.get(), buffer, static_cast<int>(size), 0);
    if (count == 0) {
      why = "the connection was closed";
      fault_ = Fault::kClosed;
      return Received::kFailed;
    }
    if (count == SOCKET_ERROR) {
      if (Api().WSAGetLastError() == WSAEWOULDBLOCK) continue;
      why = "receiving failed (" + SocketErrorText(Api().WSAGetLastError()) + ")";
      fault_ = Fault::kClosed;
      return Received::kFailed;
    }
    got = static_cast<size_t>(count);
    return Received::kReply;
  }
}

// Common codes get short fixed words with their number, such as "connection refused (error
// 10061)". It also serves the status of getaddrinfo, which on Windows uses the same Winsock codes.
std::string SocketErrorText(int code) {
  const char* text = nullptr;
  switch (code) {
    case WSAECONNREFUSED: text = "connection refused"; break;
    case WSAETIMEDOUT: text = "timed out"; break;
    case WSAECONNRESET: text = "connection reset"; break;
    case WSAECONNABORTED: text = "connection aborted"; break;
    case WSAENETUNREACH:
    case WSAEHOSTUNREACH: text = "unreachable"; break;
    case WSAHOST_NOT_FOUND:
    case WSANO_DATA: text = "no such host"; break;
    case WSAEADDRNOTAVAIL: text = "address not available"; break;
    // Returns directly, so `text` is never null at the end of the function.
    default: return tirvex::tools::DescribeError(static_cast<unsigned long>(code));
  }
  return std::string(text) + " (error " + std::to_string(code) + ")";
}

}  // namespace mdl32cli
