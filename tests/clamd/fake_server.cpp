#include "tests/clamd/fake_server.h"

#include <gtest/gtest.h>
#include <ws2tcpip.h>

#include <cstdint>

namespace tirvex::clamd_test {
namespace {

// Enough for "mdl32cli --engine" and the doctor's run of it: VERSION and three streams each.
constexpr int kMaxConnections = 12;
// Counts chunk contents only, not the command or the length prefixes. It is compared after a whole
// recv has been walked through, so the cut can come somewhat later than this.
constexpr size_t kMidStreamBytes = 100 * 1024;  // what the mid-stream faults read before they cut

struct Winsock {
  Winsock() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
  }
  ~Winsock() { WSACleanup(); }
};

// The static is built on the first call and lives until the program ends, so one WSAStartup serves
// every server here.
void EnsureWinsock() { static Winsock winsock; }

// On `port`, or on a free one (0), which `port` then names.
test_support::UniqueSocket Listen(int& port, int backlog = 4) {
  EnsureWinsock();
  test_support::UniqueSocket s(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
  if (!s) return s;
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<u_short>(port));
  int length = sizeof address;
  if (bind(s.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(s.get(), backlog) != 0 ||
      getsockname(s.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
    s.reset();
  port = ntohs(address.sin_port);
  return s;
}

// True for a waiting connection on a listener and for data or a close on a client. A timeout and a
// select error both give false, so callers just go round again. 250 ms becomes 0 s and 250000 us.
bool Readable(SOCKET s, int timeoutMs) {
  fd_set set;
  FD_ZERO(&set);
  FD_SET(s, &set);
  timeval wait = {timeoutMs / 1000, (timeoutMs % 1000) * 1000};
  return select(0, &set, nullptr, nullptr, &wait) == 1;
}

// The signed difference survives the wrap of the 32-bit tick count: with a deadline of 100 and a
// count 100 short of the wrap it is 200, still time left. A plain comparison would call that
// expired.
bool TimeLeft(DWORD deadline) { return static_cast<int32_t>(deadline - GetTickCount()) > 0; }

}  // namespace

int FreePort() {
  int port = 0;  // any
  Listen(port);  // closed again at once: the port is free for a while
  return port;
}

HangingServer::HangingServer() {
  listener_ = Listen(port_, 1);
  EXPECT_TRUE(listener_) << "the hanging server cannot listen: " << WSAGetLastError();
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<u_short>(port_));
  for (test_support::UniqueSocket& filler : fillers_) {  // connects that take the backlog's places
    filler.reset(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    u_long nonBlocking = 1;
    ioctlsocket(filler.get(), FIONBIO, &nonBlocking);
    connect(filler.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
  }
  Sleep(100);
}

FakeServer::FakeServer(Fault fault, std::string reply, int lifetimeMs, int port)
    : fault_(fault), reply_(std::move(reply)), deadline_(GetTickCount() + lifetimeMs), port_(port) {
  listener_ = Listen(port_);
  EXPECT_TRUE(listener_) << "the fake server cannot listen: " << WSAGetLastError();
  if (listener_) thread_ = std::thread([this] { Serve(); });
}

FakeServer::~FakeServer() {
  // The join must come before the members go, because the thread uses the listener and the reply
  // until it ends.
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

void FakeServer::Serve() {
  while (!stop_ && TimeLeft(deadline_) && connections_ < kMaxConnections) {
    if (!Readable(listener_.get(), 100)) continue;
    const test_support::UniqueSocket client(accept(listener_.get(), nullptr, nullptr));
    if (!client) continue;
    ++connections_;
    Handle(client.get());  // closed as Handle returns
  }
}

// Reads as the clamd protocol goes: the command up to its NUL, then chunks of
// a 4-byte big-endian length and the bytes, up to a zero-length chunk.
void FakeServer::Handle(SOCKET client) {
  std::string pending;
  size_t streamBytes = 0;
  bool command = false, ended = false, replied = false;
  size_t chunkLeft = 0;
  const bool answersCommands = fault_ == Fault::kAnswerCommand || fault_ == Fault::kVersionThenSilent ||
                               fault_ == Fault::kVersionThenSlow;
  bool instream = false;
  // The caller closes the socket; a reset only has to be asked for first.
  auto cut = [&](bool reset) {
    if (!reset) return;
    linger hard = {1, 0};
    setsockopt(client, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&hard), sizeof hard);
  };
  if (fault_ == Fault::kCloseAtOnce) return cut(false);
  if (fault_ == Fault::kReplyOnce && connections_ > 1) return cut(true);
  if (fault_ == Fault::kResetFirst && connections_ == 1) return cut(true);

  while (!stop_ && TimeLeft(deadline_)) {
    if (fault_ == Fault::kReplyEarly && command && !replied) {
      send(client, reply_.data(), static_cast<int>(reply_.size()), 0);
      replied = true;
    }
    if (fault_ == Fault::kReplyEarly && replied) {  // keeps the connection, reads no more
      Sleep(50);
      continue;
    }
    if (!Readable(client, 100)) continue;
    char buffer[65536];
    const int got = recv(client, buffer, sizeof buffer, 0);
    if (got <= 0) break;  // the scanner gave up
    pending.append(buffer, got);
    // Walk through what has arrived.
    for (;;) {
      if (!command) {
        const size_t nul = pending.find('\0');
        if (nul == std::string::npos) break;
        instream = pending.compare(0, nul, "zINSTREAM") == 0;
        pending.erase(0, nul + 1);
        command = true;
        if (answersCommands && !instream) {
          send(client, reply_.data(), static_cast<int>(reply_.size()), 0);
          return cut(false);
        }
      } else if (chunkLeft > 0) {
        const size_t take = std::min(chunkLeft, pending.size());
        if (take == 0) break;
        pending.erase(0, take);
        chunkLeft -= take;
        streamBytes += take;
      } else if (!ended) {
        if (pending.size() < 4) break;
        const auto* b = reinterpret_cast<const unsigned char*>(pending.data());
        chunkLeft = (size_t(b[0]) << 24) | (size_t(b[1]) << 16) | (size_t(b[2]) << 8) | b[3];
        pending.erase(0, 4);
        if (chunkLeft == 0) ended = true;
      } else {
        break;
      }
    }
    const bool resetNow =
        fault_ == Fault::kResetMidStream || (fault_ == Fault::kResetFirstMidStream && connections_ == 1);
    if ((fault_ == Fault::kCloseMidStream || resetNow) && streamBytes >= kMidStreamBytes) return cut(resetNow);
    if (ended && fault_ == Fault::kVersionThenSlow)
      for (const DWORD replyAt = GetTickCount() + kSlowReplyMs; !stop_ && TimeLeft(replyAt);) Sleep(100);
    if ((fault_ == Fault::kAnswerCommand || fault_ == Fault::kVersionThenSlow) && ended) {
      send(client, kFoundReply, sizeof kFoundReply, 0);
      return cut(false);
    }
    if (ended && fault_ == Fault::kReplyLate)
      for (const DWORD replyAt = GetTickCount() + kLateReplyMs; !stop_ && TimeLeft(replyAt);) Sleep(100);
    const bool repliesAtEnd = fault_ == Fault::kReply || fault_ == Fault::kReplyOnce || fault_ == Fault::kResetFirst ||
                              fault_ == Fault::kResetFirstMidStream || fault_ == Fault::kReplyThenReset ||
                              fault_ == Fault::kReplyLate;
    if (ended && repliesAtEnd) {
      send(client, reply_.data(), static_cast<int>(reply_.size()), 0);
      return cut(fault_ == Fault::kReplyThenReset);
    }
  }
  cut(false);
}

}  // namespace tirvex::clamd_test
