// A proxy on 127.0.0.1 in front of a real server, for the case of a file that
// changes while it is streamed: it relays each connection both ways, and
// after the first `pauseAfter` bytes from the client holds the stream until
// `whilePaused` (given the connection's number, from 1) has returned. It
// serves one connection at a time and stops by itself after a while. What
// it relays, both ways, it also keeps, for a look at what was on the wire.
#pragma once

#include <winsock2.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "tests/support/unique_socket.h"

namespace tirvex::clamd_test {

class PausingProxy {
 public:
  PausingProxy(int targetPort, size_t pauseAfter, std::function<void(int connection)> whilePaused,
               int lifetimeMs = 30000);
  ~PausingProxy();
  PausingProxy(const PausingProxy&) = delete;
  PausingProxy& operator=(const PausingProxy&) = delete;

  int port() const { return port_; }
  int connections() const { return connections_; }
  std::string relayed() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return relayed_;
  }

 private:
  void Serve();
  void Relay(SOCKET client, int connection);

  int targetPort_;
  size_t pauseAfter_;
  std::function<void(int)> whilePaused_;
  DWORD deadline_;
  test_support::UniqueSocket listener_;
  int port_ = 0;
  std::atomic<int> connections_{0};
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::string relayed_;
  std::thread thread_;
};

}  // namespace tirvex::clamd_test
