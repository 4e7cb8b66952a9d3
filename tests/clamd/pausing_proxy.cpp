/*
 * Relays bytes between a client and a real server on loopback, and stops the client's stream at an
 * exact byte to run a callback. One thread does it all: Serve accepts a client and stays in Relay
 * until that connection ends, so a second client waits its turn. The record of relayed bytes is
 * shared with the test's thread under a mutex; the stop flag and the count are atomics.
 */
#include "tests/clamd/pausing_proxy.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

namespace tirvex::clamd_test {
namespace {

// The signed difference stays right when the tick count wraps past zero.
bool TimeLeft(DWORD deadline) { return static_cast<int32_t>(deadline - GetTickCount()) > 0; }

// send may take only part of what it is given, so the rest is offered again. An empty view
// succeeds without a call, which the split at the pause relies on.
bool SendAll(SOCKET s, std::string_view bytes) {
  while (!bytes.empty()) {
    const int sent = send(s, bytes.data(), static_cast<int>(bytes.size()), 0);
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(sent));
  }
  return true;
}

}  // namespace

PausingProxy::PausingProxy(int targetPort, size_t pauseAfter, std::function<void(int)> whilePaused,
                           int lifetimeMs)
    : targetPort_(targetPort),
      pauseAfter_(pauseAfter),
      whilePaused_(std::move(whilePaused)),
      deadline_(GetTickCount() + lifetimeMs) {
  WSADATA data;
  WSAStartup(MAKEWORD(2, 2), &data);  // balanced in the destructor
  listener_.reset(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int length = sizeof address;
  const bool listening = listener_ &&
                         bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                         listen(listener_.get(), 4) == 0 &&
                         getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&address), &length) == 0;
  EXPECT_TRUE(listening) << "the proxy cannot listen: " << WSAGetLastError();
  port_ = ntohs(address.sin_port);
  if (listening) thread_ = std::thread([this] { Serve(); });
}

PausingProxy::~PausingProxy() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  // Members are destroyed only after this body, so the listener is closed by hand to come before
  // WSACleanup.
  listener_.reset();
  WSACleanup();
}

void PausingProxy::Serve() {
  while (!stop_ && TimeLeft(deadline_)) {
    fd_set ready;
    FD_ZERO(&ready);
    FD_SET(listener_.get(), &ready);
    timeval tick = {0, 100 * 1000};
    if (select(0, &ready, nullptr, nullptr, &tick) != 1) continue;
    const test_support::UniqueSocket client(accept(listener_.get(), nullptr, nullptr));
    if (client) Relay(client.get(), ++connections_);
  }
}

void PausingProxy::Relay(SOCKET client, int connection) {
  const test_support::UniqueSocket server(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<u_short>(targetPort_));
  if (!server || connect(server.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return;
  // Both are per connection: each one pauses at most once, and only bytes towards the server
  // count.
  size_t forwarded = 0;
  bool paused = false;
  char buffer[65536];
  while (!stop_ && TimeLeft(deadline_)) {
    fd_set ready;
    FD_ZERO(&ready);
    FD_SET(client, &ready);
    FD_SET(server.get(), &ready);
    timeval tick = {0, 100 * 1000};
    if (select(0, &ready, nullptr, nullptr, &tick) <= 0) continue;
    if (FD_ISSET(server.get(), &ready)) {  // the reply, then the server closes
      const int got = recv(server.get(), buffer, sizeof buffer, 0);
      // Returning closes both sockets, so the client sees the end once the server has closed.
      if (got <= 0) return;
      {
        // The lock covers only the append; a send that blocks must not hold up a test that calls
        // relayed().
        const std::lock_guard<std::mutex> lock(mutex_);
        relayed_.append(buffer, static_cast<size_t>(got));
      }
      if (!SendAll(client, std::string_view(buffer, static_cast<size_t>(got)))) return;
    }
    if (FD_ISSET(client, &ready)) {
      const int got = recv(client, buffer, sizeof buffer, 0);
      if (got <= 0) return;
      std::string_view bytes(buffer, static_cast<size_t>(got));
      {
        const std::lock_guard<std::mutex> lock(mutex_);
        relayed_.append(bytes.data(), bytes.size());
      }
      if (!paused && forwarded + bytes.size() >= pauseAfter_) {  // exactly the first pauseAfter bytes go first
        // With pauseAfter 100000 and 65536 already forwarded, a piece of 65536 sends 34464 bytes,
        // pauses, then sends the other 31072. It cannot go below zero, as an unpaused stream has
        // not yet passed the mark. A client that sends less never triggers the callback.
        const size_t first = pauseAfter_ - forwarded;
        if (!SendAll(server.get(), bytes.substr(0, first))) return;
        forwarded += first;
        bytes.remove_prefix(first);
        // Runs on the proxy's thread with no lock held, so it may call relayed(), which already
        // shows the whole piece, held part included. Nothing moves in either direction meanwhile,
        // and the destructor waits for it to return.
        whilePaused_(connection);
        paused = true;
      }
      if (!SendAll(server.get(), bytes)) return;
      forwarded += bytes.size();
    }
  }
}

}  // namespace tirvex::clamd_test
