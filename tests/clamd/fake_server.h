// Small stand-ins for a broken clamd, for the fault cases: each listens on
// 127.0.0.1 only, on a port of its own, serves a few connections in a thread
// of the test program and stops by itself after a few seconds at most.
#pragma once

#include <winsock2.h>

#include <atomic>
#include <string>
#include <thread>

#include "tests/support/unique_socket.h"

namespace tirvex::clamd_test {

enum class Fault {
  kSilent,          // reads everything, never answers
  kReply,           // reads the whole stream, then sends `reply` as it is and closes
  kReplyEarly,      // sends `reply` right after the command, then stops reading
  kCloseMidStream,  // reads some of the stream, then closes
  kResetMidStream,  // reads some of the stream, then resets the connection
  kCloseAtOnce,     // closes each connection as soon as it is accepted
  kReplyOnce,       // as kReply on the first connection; resets every later one at once (a busy server)
  kAnswerCommand,   // sends `reply` right after a command other than INSTREAM and closes (VERSION's
                    // answer); reads an INSTREAM whole and finds something in it (kFoundReply)
  kVersionThenSilent,  // as kAnswerCommand, but reads an INSTREAM whole and never answers it
  kResetFirst,      // resets the first connection at once, then serves as kReply (a busy moment)
  kResetFirstMidStream,  // resets the first connection in the middle of the stream, then serves as kReply
  kReplyThenReset,  // reads the whole stream, sends `reply` as it is and resets
  kReplyLate,       // reads the whole stream, waits kLateReplyMs, then sends `reply` and closes
  kVersionThenSlow,  // as kAnswerCommand, but answers an INSTREAM only after kSlowReplyMs
};

// What kAnswerCommand answers to every stream: a server that finds the test
// text in anything, so that it passes the doctor's detection proofs.
inline constexpr char kFoundReply[] = "stream: Fake.Test.Text FOUND";

inline constexpr int kLateReplyMs = 170 * 1000;
inline constexpr int kSlowReplyMs = 45 * 1000;  // past doctor's 40 s for the proofs, within a scan_timeout of 120

class FakeServer {
 public:
  // On `port` of 127.0.0.1, or on a free one.
  explicit FakeServer(Fault fault, std::string reply = {}, int lifetimeMs = 10000, int port = 0);
  ~FakeServer();
  FakeServer(const FakeServer&) = delete;
  FakeServer& operator=(const FakeServer&) = delete;

  int port() const { return port_; }
  int connections() const { return connections_; }

 private:
  void Serve();
  void Handle(SOCKET client);

  Fault fault_;
  std::string reply_;
  DWORD deadline_;
  test_support::UniqueSocket listener_;
  int port_ = 0;
  std::atomic<int> connections_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A port of 127.0.0.1 on which nothing listens (bound, then let go).
int FreePort();

// A listener on 127.0.0.1 that never accepts, with its backlog filled, so
// that a connect to it neither succeeds nor is refused: it hangs, as it does
// to a host that is down across a network.
class HangingServer {
 public:
  HangingServer();
  int port() const { return port_; }

 private:
  test_support::UniqueSocket listener_;
  test_support::UniqueSocket fillers_[4];
  int port_ = 0;
};

}  // namespace tirvex::clamd_test
