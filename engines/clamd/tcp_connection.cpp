/*
 * Opens a non-blocking TCP connection and moves bytes over it, with waits bounded by the caller's
 * deadline: select() for the socket, a condition variable for the name lookup. Connect resolves
 * the host, on a detached thread when it is not a numeric address, and tries the addresses in
 * turn; Send and the receive calls then use the socket it left. They share Wait, keep the kind of
 * failure in fault_ and word it in `why`. A WinsockSession without error has to exist first,
 * because Api() dereferences the table unchecked.
 */
#include "engines/clamd/tcp_connection.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "common/win32/system_message.h"
#include "engines/clamd/clamd_protocol.h"

namespace mdl32cli {
namespace {

// Only called once a WinsockSession has loaded it.
const WinsockApi& Api() { return *Winsock(); }

// The list has to go back to the Winsock that allocated it. unique_ptr skips this for a null
// pointer, so a lookup that found nothing needs no special case.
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
  // Copies, because the caller's strings may be gone while the thread is still looking up.
  std::string host, port;
  addrinfo hints = {};
  std::mutex mutex;
  std::condition_variable done;
  // Guarded by `mutex` together with status and found, and the condition the caller waits for.
  bool finished = false;
  int status = 0;
  AddressList found;
};

// The addresses of HOST:PORT, found by `deadline`. A numeric address needs
// no lookup and is taken at once.
int Resolve(const std::string& host, const std::string& port, const Deadline& deadline, AddressList& addresses,
            bool& timedOut) {
  timedOut = false;
  addrinfo hints = {};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  // With this flag getaddrinfo only parses the text and asks no resolver, so this first call does
  // not hold the caller.
  hints.ai_flags = AI_NUMERICHOST;
  addrinfo* found = nullptr;
  int status = Api().getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
  addresses.reset(found);
  // EAI_NONAME means here that the host is not written as an address, which sends it on to the
  // lookup below. Success and other errors are final.
  if (status != EAI_NONAME) return status;

  // Owned by this call and the thread together: whichever lets go last frees it, so a caller that
  // gives up leaves the thread valid memory.
  const auto lookup = std::make_shared<Lookup>();
  lookup->host = host;
  lookup->port = port;
  lookup->hints = hints;
  lookup->hints.ai_flags = 0;
  try {
    // HoldWinsock() runs in the calling thread as the lambda is made, while the caller's own
    // session still keeps Winsock loaded, and not at some later moment when the new thread starts.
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
      // Notified after the unlock, so that the woken caller finds the mutex free.
      lookup->done.notify_all();
      if (started) Api().WSACleanup();
    }).detach();
  } catch (const std::system_error&) {
    return WSATRY_AGAIN;  // no thread: no lookup, and so no connection
  }
  std::unique_lock<std::mutex> lock(lookup->mutex);
  // The predicate is checked before sleeping, so a lookup that has already finished is not missed,
  // and again on each wake, so a spurious one does not count as an answer.
  if (!lookup->done.wait_for(lock, std::chrono::milliseconds(deadline.Left()), [&] { return lookup->finished; })) {
    timedOut = true;
    return WSAETIMEDOUT;
  }
  // Still under the lock. Once `finished` is set the thread does not touch the result again, so
  // the list can be moved out to the caller.
  addresses = std::move(lookup->found);
  return lookup->status;
}

// What select() may wait, in the form it takes; zero once the deadline passed.
timeval TimeLeft(const Deadline& deadline) {
  // Split into whole seconds and the rest in microseconds: 2350 ms left gives tv_sec 2 and tv_usec
  // 350000. With nothing left, select() only polls.
  const DWORD left = deadline.Left();
  timeval time;
  time.tv_sec = static_cast<long>(left / 1000);
  time.tv_usec = static_cast<long>(left % 1000) * 1000;
  return time;
}

// What select() reported of one socket; more than one flag can be set at once. Wait fills it only
// when it returns kReady.
struct Readiness {
  bool readable = false, writable = false, failed = false;
};
// How a wait ended; kReady may also mean that the socket failed, which Readiness tells.
enum class Waited { kReady, kTimedOut, kFailed };

// Waits until the socket is readable, writable (when asked) or failed, or
// the deadline passes. kFailed: select() itself failed, its error in `error`.
Waited Wait(SOCKET socket, bool forWrite, const Deadline& deadline, Readiness& ready, int& error) {
  fd_set reads, writes, errors;
  FD_ZERO(&reads);
  FD_ZERO(&writes);
  FD_ZERO(&errors);
  // Reading is watched even when the caller wants to write, which is how Send notices a peer that
  // answers early.
  FD_SET(socket, &reads);
  if (forWrite) FD_SET(socket, &writes);
  // On Windows a non-blocking connect that fails shows in this set, not as writable; without it a
  // refused connect would sit until the deadline.
  FD_SET(socket, &errors);
  timeval time = TimeLeft(deadline);
  const int status = Api().select(0, &reads, forWrite ? &writes : nullptr, &errors, &time);
  if (status == SOCKET_ERROR) {
    error = Api().WSAGetLastError();
    return Waited::kFailed;
  }
  if (status == 0) return Waited::kTimedOut;
  ready.readable = InSet(socket, reads);
  ready.writable = InSet(socket, writes);
  ready.failed = InSet(socket, errors);
  return Waited::kReady;
}

std::string WaitFailedText(int error) { return "waiting on the connection failed (" + SocketErrorText(error) + ")"; }

// The error a failed socket holds.
int PendingError(SOCKET socket) {
  // Reading SO_ERROR also clears it, so it can be asked once per failure. Zero is what remains
  // when nothing is pending or the query itself fails, and the callers put a code of their own in
  // its place.
  int error = 0;
  int size = sizeof error;
  Api().getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size);
  return error;
}

// Sorts the error of a connect attempt. WSAETIMEDOUT counts as unreachable, since here it is the
// system giving up on the connect; kTimeout is set elsewhere, for a connected peer that lets the
// deadline pass.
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

}  // namespace

// Either leaves started_ true and error_ empty, or the reverse.
WinsockSession::WinsockSession() {
  std::string why;
  if (Winsock(&why) == nullptr) {
    error_ = "the network cannot be used (" + why + ")";
    return;
  }
  WSADATA data;
  // WSAStartup returns its error directly; WSAGetLastError() cannot be relied on before it has
  // succeeded.
  const int status = Api().WSAStartup(MAKEWORD(2, 2), &data);
  started_ = status == 0;
  if (!started_) error_ = "the network cannot be used (" + SocketErrorText(status) + ")";
}

WinsockSession::~WinsockSession() {
  // Winsock counts its startups, so only one that succeeded may be paired with a cleanup. An extra
  // one would end Winsock for another session in the process.
  if (started_) Api().WSACleanup();
}

// One deadline covers the lookup and all the addresses together, so an address that does not
// answer uses up the time of those after it. When all fail, `why` and fault_ tell of the last one
// tried.
bool TcpConnection::Connect(const std::string& host, const std::string& port, const Deadline& deadline,
                            std::string& why) {
  // Taken before anything is spent, so that the messages name the whole time allowed and not what
  // was left of it.
  const DWORD allowed = deadline.Left();
  AddressList addresses;
  bool timedOut = false;
  const int status = Resolve(host, port, deadline, addresses, timedOut);
  if (timedOut || status != 0) {
    why = timedOut ? "the host was not found within " + Seconds(allowed)
                   : "the host cannot be found (" + SocketErrorText(status) + ")";
    fault_ = Fault::kUnknownHost;
    return false;
  }
  fault_ = Fault::kOther;
  // Stays only if the list is empty; otherwise ConnectTo replaces it.
  why = "no address";
  for (const addrinfo* address = addresses.get(); address != nullptr; address = address->ai_next) {
    const Step step = ConnectTo(*address, deadline, why);
    if (step == Step::kConnected) return true;
    if (step == Step::kStop) {
      // ConnectTo leaves `why` empty for a passed deadline, because the time allowed is known only
      // here. A failed wait has its own words already.
      if (why.empty()) why = "no connection within " + Seconds(allowed);
      break;
    }
  }
  socket_.reset();
  return false;
}

// Makes a fresh socket for the address, starts the connect and, where it does not finish at once,
// waits for its end. An error of this address gives kNext, while a passed deadline or a failed
// select() gives kStop.
TcpConnection::Step TcpConnection::ConnectTo(const addrinfo& address, const Deadline& deadline, std::string& why) {
  // A socket left from the address before is closed by this reset.
  socket_.reset(Api().socket(address.ai_family, address.ai_socktype, address.ai_protocol));
  u_long nonBlocking = 1;
  if (!socket_ || Api().ioctlsocket(socket_.get(), FIONBIO, &nonBlocking) != 0) {
    why = SocketErrorText(Api().WSAGetLastError());
    fault_ = Fault::kOther;
    return Step::kNext;
  }
  int code = 0;
  if (Api().connect(socket_.get(), address.ai_addr, static_cast<int>(address.ai_addrlen)) != 0) {
    code = Api().WSAGetLastError();
    if (code == WSAEWOULDBLOCK) {  // under way: its end shows as writable (taken) or failed
      Readiness ready;
      switch (Wait(socket_.get(), true, deadline, ready, code)) {
        case Waited::kTimedOut:
          why.clear();
          fault_ = Fault::kUnreachable;
          return Step::kStop;
        case Waited::kFailed:
          why = WaitFailedText(code);
          fault_ = Fault::kOther;
          return Step::kStop;
        case Waited::kReady:
          code = PendingError(socket_.get());
          // Failed without saying why: select() reported an error or no writability, yet SO_ERROR
          // held nothing. Code 0 would pass for a connection below, so it is taken as refused.
          if (code == 0 && (!ready.writable || ready.failed)) code = WSAECONNREFUSED;
          break;
      }
    }
  }
  if (code == 0) {
    why.clear();
    fault_ = Fault::kNone;
    return Step::kConnected;
  }
  why = SocketErrorText(code);
  fault_ = FaultOf(code);
  return Step::kNext;
}

// Waits before each send() and goes on with whatever part was not taken. Empty `bytes` returns
// kAll without a wait. On kPeerSpoke `why` is left as it was and some of the bytes may already be
// sent.
TcpConnection::Sent TcpConnection::Send(std::string_view bytes, const Deadline& deadline, std::string& why) {
  while (!bytes.empty()) {
    Readiness ready;
    int error = 0;
    switch (Wait(socket_.get(), true, deadline, ready, error)) {
      case Waited::kTimedOut:
        timedOut_ = true;
        why = "the file was not taken in time";
        fault_ = Fault::kTimeout;
        return Sent::kFailed;
      case Waited::kFailed:
        why = WaitFailedText(error);
        fault_ = Fault::kOther;
        return Sent::kFailed;
      case Waited::kReady: break;
    }
    // Checked before failure and writability, so that an answer sent just before the peer hung up
    // is still read. A closed connection also shows as readable; the receive that follows finds
    // that out.
    if (ready.readable) return Sent::kPeerSpoke;
    if (ready.failed) {
      error = PendingError(socket_.get());
      why = "sending failed (" + SocketErrorText(error != 0 ? error : WSAECONNRESET) + ")";
      fault_ = Fault::kClosed;
      return Sent::kFailed;
    }
    if (!ready.writable) continue;
    const int sent = Api().send(socket_.get(), bytes.data(), static_cast<int>(bytes.size()), 0);
    if (sent == SOCKET_ERROR) {
      error = Api().WSAGetLastError();
      // The send buffer filled up since select() looked, which is no failure: wait again, by the
      // same deadline.
      if (error == WSAEWOULDBLOCK) continue;
      why = "sending failed (" + SocketErrorText(error) + ")";
      fault_ = Fault::kClosed;
      return Sent::kFailed;
    }
    // send() may take only a part: of 100000 bytes with 65536 taken, the last 34464 go round
    // again.
    bytes.remove_prefix(static_cast<size_t>(sent));
  }
  return Sent::kAll;
}

// Shared by both receive calls. `got` is set only with kBytes, and the socket stays open whatever
// the outcome.
TcpConnection::Took TcpConnection::ReceiveOnce(const Deadline& deadline, char* buffer, size_t size, size_t& got,
                                               int& error) {
  // Cleared first, so that it tells of this receive and not of an earlier one.
  closedByPeer_ = false;
  for (;;) {
    Readiness ready;
    switch (Wait(socket_.get(), false, deadline, ready, error)) {
      case Waited::kTimedOut:
        timedOut_ = true;
        fault_ = Fault::kTimeout;
        return Took::kTimedOut;
      case Waited::kFailed:
        fault_ = Fault::kOther;
        return Took::kWaitFailed;
      case Waited::kReady: break;
    }
    // Called for any readiness, a failed socket included: recv() then returns the error itself.
    const int count = Api().recv(socket_.get(), buffer, static_cast<int>(size), 0);
    if (count == 0) {
      closedByPeer_ = true;
      fault_ = Fault::kClosed;
      return Took::kClosed;
    }
    if (count == SOCKET_ERROR) {
      error = Api().WSAGetLastError();
      if (error == WSAEWOULDBLOCK) continue;
      fault_ = Fault::kClosed;
      return Took::kFailed;
    }
    got = static_cast<size_t>(count);
    return Took::kBytes;
  }
}

// Feeds what arrives to a ReplyReader until it has the NUL or passes `limit`. The deadline is for
// the whole reply, so a peer that sends a byte now and then cannot stretch it.
TcpConnection::Received TcpConnection::ReceiveUntilNul(const Deadline& deadline, size_t limit, std::string& reply,
                                                        std::string& why) {
  const DWORD allowed = deadline.Left();
  ReplyReader reader(limit);
  char buffer[512];
  for (;;) {
    size_t got = 0;
    int error = 0;
    switch (ReceiveOnce(deadline, buffer, sizeof buffer, got, error)) {
      case Took::kBytes: break;
      case Took::kTimedOut:
        why = "no whole reply within " + Seconds(allowed);
        return Received::kFailed;
      case Took::kWaitFailed:
        why = WaitFailedText(error);
        return Received::kFailed;
      case Took::kClosed:
        why = reader.received() == 0 ? "the connection was closed without a reply"
                                     : "the connection was closed in the middle of a reply";
        return Received::kFailed;
      case Took::kFailed:
        why = (reader.received() == 0 ? "receiving failed (" : "receiving failed in the middle of a reply (") +
              SocketErrorText(error) + ")";
        return Received::kFailed;
    }
    // Adds up over the calls on this connection, unlike the reader's count, which starts anew with
    // each reply.
    received_ += got;
    switch (reader.Feed(std::string_view(buffer, got))) {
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

// Unlike ReceiveUntilNul, counts nothing in received(): what TLS reads here
// are records, and the TLS layer counts the reply it decrypts from them.
TcpConnection::Received TcpConnection::ReceiveSome(const Deadline& deadline, char* buffer, size_t size, size_t& got,
                                                    std::string& why) {
  // Makes a single receive, so kReply means here that some bytes came, at least one, and not that
  // a reply is whole.
  const DWORD allowed = deadline.Left();
  int error = 0;
  switch (ReceiveOnce(deadline, buffer, size, got, error)) {
    case Took::kBytes: return Received::kReply;
    case Took::kTimedOut: why = "no answer within " + Seconds(allowed); break;
    case Took::kWaitFailed: why = WaitFailedText(error); break;
    case Took::kClosed: why = "the connection was closed"; break;
    case Took::kFailed: why = "receiving failed (" + SocketErrorText(error) + ")"; break;
  }
  return Received::kFailed;
}

// Rounds to the nearest second: 1499 gives "1 s", 1500 gives "2 s" and 499 gives "0 s".
std::string Seconds(DWORD milliseconds) { return std::to_string((milliseconds + 500) / 1000) + " s"; }

// Codes with a short text of their own get the number added, such as "timed out (error 10060)";
// the rest are left to the system's description.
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
    default: return tirvex::tools::DescribeError(static_cast<unsigned long>(code));
  }
  return std::string(text) + " (error " + std::to_string(code) + ")";
}

}  // namespace mdl32cli
