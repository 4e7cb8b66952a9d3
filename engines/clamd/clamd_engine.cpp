#include "engines/clamd/clamd_engine.h"

#include <windows.h>

#include <algorithm>

#include "engines/clamd/clamd_protocol.h"
#include "engines/clamd/state_file.h"
#include "engines/clamd/server_connection.h"
#include "engines/clamd/tls_channel.h"
#include "engines/clamd/tls_probe.h"
#include "scanner/report_lines.h"

namespace mdl32cli {
namespace {

using tirvex::win32::Deadline;

constexpr unsigned kVersionWaitMs = 10 * 1000;
constexpr unsigned kLateReplyWaitMs = 1000;  // for a reply that a failed send may have left
// The pause before another attempt on a server that reset: long enough for a
// busy clamd to take a connection off its queue, short against a check.
constexpr unsigned kRetryPauseMinMs = 100, kRetryPauseMaxMs = 500;

unsigned Milliseconds(unsigned seconds) { return seconds * 1000; }

uint64_t Mix(uint64_t x) {  // splitmix64's finaliser
  x += 0x9e3779b97f4a7c15ull;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
  return x ^ (x >> 31);
}

std::string_view KindOf(ServerConnection::Fault fault) {
  switch (fault) {
    case ServerConnection::Fault::kUnknownHost: return kKindUnknownHost;
    case ServerConnection::Fault::kRefused: return kKindRefused;
    case ServerConnection::Fault::kUnreachable: return kKindUnreachable;
    case ServerConnection::Fault::kTimeout: return kKindTimeout;
    case ServerConnection::Fault::kClosed: return kKindClosed;
    case ServerConnection::Fault::kTooLong: return kKindNotClamd;
    case ServerConnection::Fault::kTls: return kKindTls;
    case ServerConnection::Fault::kCertificate: return kKindCertificate;
    case ServerConnection::Fault::kExpired: return kKindCertificateExpired;
    case ServerConnection::Fault::kNotYetValid: return kKindCertificateNotYetValid;
    case ServerConnection::Fault::kTlsTimeout: return kKindTlsTimeout;
    case ServerConnection::Fault::kNone:
    case ServerConnection::Fault::kOther: break;
  }
  return kKindNetwork;
}

// After a connection failed: once a byte of reply has come, the attempt is
// final. Before that, a reset or a close, also one that refuses the connect
// (as Windows does when a server's queue is full), is a busy server's, which
// may take the connection a moment later; anything else is for the next server.
ClamdAttempt AfterFailure(const ServerConnection& connection) {
  if (connection.received() > 0) return ClamdAttempt::kNoVerdict;
  const ServerConnection::Fault fault = connection.fault();
  return fault == ServerConnection::Fault::kClosed || fault == ServerConnection::Fault::kRefused ? ClamdAttempt::kReset
                                                                                          : ClamdAttempt::kTransport;
}

// The reply to a stream whose sending ended as `sent`; false with how the
// attempt ended in `failed`. A server that cut the stream off may still have
// said why, so a failed send waits a moment for that; when nothing came, it
// is the send's failure that counts.
bool ReceiveReply(ServerConnection& connection, ServerConnection::Sent sent, const Deadline& deadline, std::string& reply,
                  std::string& why, ClamdAttempt& failed) {
  const bool sendFailed = sent == ServerConnection::Sent::kFailed;
  const ClamdAttempt sendFailure = AfterFailure(connection);
  std::string receiveWhy;
  const Deadline replyBy = sendFailed ? Earlier(deadline, Deadline(kLateReplyWaitMs)) : deadline;
  switch (connection.ReceiveUntilNul(replyBy, kMaxReplySize, reply, receiveWhy)) {
    case ServerConnection::Received::kReply: return true;
    case ServerConnection::Received::kTooLong:  // it did answer: final
      why = receiveWhy;
      failed = ClamdAttempt::kNoVerdict;
      return false;
    case ServerConnection::Received::kFailed: break;
  }
  if (sendFailed && connection.received() == 0) {
    failed = sendFailure;
    return false;
  }
  why = receiveWhy;
  failed = AfterFailure(connection);
  return false;
}

// What a whole reply to INSTREAM means for the file.
ClamdAttempt Classify(const std::string& reply, bool wholeFile, uint64_t size, EngineVerdict& verdict,
                      std::string& why) {
  const ClamdReply answer = ClassifyReply(reply);
  switch (answer.kind) {
    case ClamdReply::Kind::kClean:
      if (!wholeFile) {
        why = "it answered '" + reply + "' before the whole file was sent";
        return ClamdAttempt::kNoVerdict;
      }
      verdict.kind = EngineVerdict::Kind::kClean;
      return ClamdAttempt::kVerdict;
    case ClamdReply::Kind::kFound:
      verdict.kind = EngineVerdict::Kind::kInfected;
      verdict.names.push_back(answer.text);
      return ClamdAttempt::kVerdict;
    case ClamdReply::Kind::kIncomplete:
      verdict.kind = EngineVerdict::Kind::kIncomplete;
      verdict.names.push_back(answer.text);
      return ClamdAttempt::kVerdict;
    case ClamdReply::Kind::kError:
      // A whole reply, but no verdict of the file: the server's failure.
      why = "it answered '" + reply + "'";
      if (!IsSizeRefusal(reply)) return ClamdAttempt::kRefused;
      why += ": its StreamMaxLength is below this file's " + std::to_string(size) + " bytes";
      return ClamdAttempt::kTooLarge;
    case ClamdReply::Kind::kMalformed:
      break;
  }
  why = "it answered '" + reply + "', which is no verdict";
  return ClamdAttempt::kNoVerdict;
}

}  // namespace

size_t RandomIndex(size_t count) {
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  static uint64_t state = static_cast<uint64_t>(counter.QuadPart) ^ (uint64_t{GetCurrentProcessId()} << 32);
  state = Mix(state);
  return count == 0 ? 0 : static_cast<size_t>(state % count);
}

ClamdEngine::ClamdEngine(EngineConfig config, const Deadline& runEnds)
    : config_(std::move(config)), runEnds_(runEnds) {}

EngineVerdict ClamdEngine::Scan(TargetFile& file) {
  EngineVerdict verdict;
  uint64_t size = 0;
  if (!file.Size(size, verdict.reason)) return verdict;
  if (size > config_.maxSize) {
    verdict.reason = std::to_string(size) + " bytes, more than max_size";
    return verdict;
  }
  const WinsockSession winsock;
  if (!winsock.error().empty()) {
    verdict.reason = winsock.error();
    return verdict;
  }
  // What earlier checks found only decides which server is tried first.
  const bool remember = config_.retryAfterSeconds > 0;
  const StateFile state(config_.servers);
  ServerMarks marks = remember ? state.Read(NowSeconds(), config_.retryAfterSeconds)
                               : ServerMarks(config_.servers.size());
  const ServerMarks before = marks;
  std::string tried;
  const bool decided = TryServers(file, size, marks, verdict, tried);
  if (remember) state.Update(before, marks, NowSeconds(), config_.retryAfterSeconds);
  if (decided) return verdict;
  verdict = EngineVerdict();
  verdict.reason = runEnds_.Passed() ? "the scanner's " + std::to_string(tirvex::kScannerRunMs / 1000) +
                                           " s for the whole run ran out before a clamd server gave a verdict (" +
                                           tried + ")"
                                     : "no clamd server gave a verdict (" + tried + ")";
  return verdict;
}

size_t ClamdEngine::FirstServer(const ServerMarks& marks, uint64_t now, uint64_t size) const {
  const size_t count = config_.servers.size();
  if (config_.order != ServerOrder::kRandom) return 0;
  // A random server among those that are up, so that a marked one's share
  // goes to all the others, not to the one after it.
  std::vector<size_t> up;
  for (size_t i = 0; i < count; ++i)
    if (!marks[i].MarkedFor(size, now)) up.push_back(i);
  return up.empty() ? RandomIndex(count) : up[RandomIndex(up.size())];
}

bool ClamdEngine::TryServers(TargetFile& file, uint64_t size, ServerMarks& marks, EngineVerdict& verdict,
                             std::string& tried) {
  const uint64_t start = NowSeconds();
  for (const size_t index :
       TryOrder(config_.servers.size(), FirstServer(marks, start, size), marks, start, size)) {
    const ServerAddress& server = config_.servers[index];
    std::string why = "no time was left for it";
    verdict = EngineVerdict();
    const ClamdAttempt attempt =
        runEnds_.Passed() ? ClamdAttempt::kTransport : ScanWithRetries(server, file, size, verdict, why);
    // A server is judged by what it did in the time it had, never by the run's end.
    if (!runEnds_.Passed()) Remember(marks[index], attempt, verdict, why, size);
    if (attempt == ClamdAttempt::kVerdict) {
      verdict.decidedBy = "clamd at " + server.text;
      return true;
    }
    tried += (tried.empty() ? "" : "; ") + server.text + ": " + why;
    if (attempt == ClamdAttempt::kNoVerdict) return false;
  }
  return false;
}

void ClamdEngine::Remember(ServerMark& mark, ClamdAttempt attempt, const EngineVerdict& verdict,
                           const std::string& why, uint64_t size) const {
  const uint64_t now = NowSeconds();
  switch (attempt) {
    case ClamdAttempt::kTransport:
    case ClamdAttempt::kReset:
    case ClamdAttempt::kRefused:
      mark.until = now + config_.retryAfterSeconds;
      mark.reason = StateReason(why);
      return;
    case ClamdAttempt::kTooLarge: {
      // Up for smaller files; the smallest size it refused is its bound.
      const bool known = mark.refusedSize > 0 && mark.refusedUntil > now;
      mark.until = 0;
      mark.reason.clear();
      mark.refusedSize = known ? std::min(mark.refusedSize, size) : size;
      mark.refusedUntil = now + kSizeRefusalSeconds;
      return;
    }
    case ClamdAttempt::kVerdict:
    case ClamdAttempt::kNoVerdict:
      mark.until = 0;  // it answered: up
      mark.reason.clear();
      // It took a stream that large now: its limit was raised.
      if (verdict.kind != EngineVerdict::Kind::kFailed && mark.Refuses(size, now))
        mark.refusedSize = mark.refusedUntil = 0;
      return;
  }
}

ClamdAttempt ClamdEngine::ScanWithRetries(const ServerAddress& server, TargetFile& file, uint64_t size,
                                          EngineVerdict& verdict, std::string& why) {
  for (unsigned attempt = 0;; ++attempt) {
    const ClamdAttempt outcome = ScanOn(server, file, size, verdict, why);
    if (outcome != ClamdAttempt::kReset || attempt == config_.retries) return outcome;
    const unsigned pause =
        kRetryPauseMinMs + static_cast<unsigned>(RandomIndex(kRetryPauseMaxMs - kRetryPauseMinMs + 1));
    // The pause and a connect must fit in what is left; otherwise the next server gets the time.
    if (!runEnds_.Allows(pause + Milliseconds(config_.connectTimeoutSeconds))) return outcome;
    Sleep(pause);
    verdict = EngineVerdict();
  }
}

ClamdAttempt ClamdEngine::ScanOn(const ServerAddress& server, TargetFile& file, uint64_t size,
                                 EngineVerdict& verdict, std::string& why) {
  ServerConnection connection(config_, server);
  const Deadline connectBy = Earlier(runEnds_, Deadline(Milliseconds(config_.connectTimeoutSeconds)));
  if (!connection.Connect(connectBy, why)) return AfterFailure(connection);
  const Deadline deadline = Earlier(runEnds_, Deadline(Milliseconds(config_.scanTimeoutSeconds)));
  ServerConnection::Sent sent = ServerConnection::Sent::kAll;
  if (!StreamFile(connection, file, deadline, sent, verdict, why)) return ClamdAttempt::kVerdict;
  std::string reply;
  ClamdAttempt failed = ClamdAttempt::kTransport;
  if (!ReceiveReply(connection, sent, deadline, reply, why, failed)) return failed;
  return Classify(reply, sent == ServerConnection::Sent::kAll, size, verdict, why);
}

bool ClamdEngine::StreamFile(ServerConnection& connection, TargetFile& file, const Deadline& deadline,
                             ServerConnection::Sent& sent, EngineVerdict& verdict, std::string& why) {
  if (!file.Rewind(verdict.reason)) return false;
  uint64_t size = 0;
  if (!file.Size(size, verdict.reason)) return false;
  if (size > config_.maxSize) {  // it grew since its size was first read
    verdict.reason = "more than max_size bytes";
    return false;
  }
  // The command, then chunks of the file, then a chunk of length 0, each
  // chunk read straight into the buffer it is sent from: a small file takes
  // one read and one send, a large one a read and a send per chunk. The end
  // comes after the bytes the size promised; a file that grows or shrinks
  // meanwhile is caught by the change check after the scan, and checked again.
  const size_t chunk = static_cast<size_t>(std::min<uint64_t>(size, kStreamChunkSize));
  constexpr size_t kCommand = kInstreamCommand.size();
  frame_.resize(kCommand + 4 + chunk + 4);
  char* const lengthAt = frame_.data() + kCommand;
  char* const data = lengthAt + 4;
  std::copy(kInstreamCommand.begin(), kInstreamCommand.end(), frame_.begin());
  size_t from = 0;  // the first send carries the command
  uint64_t left = size;
  sent = ServerConnection::Sent::kAll;
  for (;;) {
    size_t got = 0;
    const size_t want = static_cast<size_t>(std::min<uint64_t>(left, chunk));
    while (got < want) {
      size_t piece = 0;
      if (!file.Read(data + got, want - got, piece, verdict.reason)) return false;
      if (piece == 0) break;  // shorter than it was: the change check decides
      got += piece;
    }
    left -= got;
    const bool last = left == 0 || got < want;
    char* end = data;
    if (got > 0) {
      PutChunkLength(static_cast<uint32_t>(got), lengthAt);
      end = data + got;
    } else {
      end = lengthAt;
    }
    if (last) {
      PutChunkLength(0, end);
      end += 4;
    }
    sent = connection.Send(std::string_view(frame_.data() + from, static_cast<size_t>(end - (frame_.data() + from))),
                           deadline, why);
    if (last || sent != ServerConnection::Sent::kAll) return true;
    from = kCommand;
  }
}

CureOutcome ClamdEngine::Cure(TargetFile&, const EngineVerdict&) {
  CureOutcome outcome;
  outcome.reason = "the engine cannot remove viruses";
  return outcome;
}

bool AskVersion(const EngineConfig& config, const ServerAddress& server, const Deadline& stopBy, std::string& text,
                std::string_view& kind, TlsDetails* tls) {
  if (stopBy.Passed()) {
    text = "no time was left for it (all servers together get " + std::to_string(kEngineReportMs / 1000) + " s)";
    kind = kKindNoTime;
    return false;
  }
  const WinsockSession winsock;
  if (!winsock.error().empty()) {
    text = winsock.error();
    kind = kKindNetwork;
    return false;
  }
  ServerConnection connection(config, server);
  const bool connected =
      connection.Connect(Earlier(stopBy, Deadline(Milliseconds(config.connectTimeoutSeconds))), text);
  if (tls != nullptr && connection.tls() != nullptr) *tls = *connection.tls();
  if (!connected) {
    kind = KindOf(connection.fault());
    return false;
  }
  const Deadline deadline =
      Earlier(stopBy, Deadline(std::min(kVersionWaitMs, Milliseconds(config.scanTimeoutSeconds))));
  const ServerConnection::Sent sent = connection.Send(kVersionCommand, deadline, text);
  if (sent == ServerConnection::Sent::kFailed) {
    kind = KindOf(connection.fault());
    return false;
  }
  std::string reply;
  if (sent == ServerConnection::Sent::kPeerSpoke) {
    // Readable may also mean closed: only bytes are speaking.
    if (connection.ReceiveUntilNul(deadline, kMaxReplySize, reply, text) == ServerConnection::Received::kFailed &&
        connection.fault() == ServerConnection::Fault::kClosed) {
      kind = kKindClosed;
      return false;
    }
    text = "it spoke before it was asked";
    kind = kKindNotClamd;
    return false;
  }
  const auto speaksTls = [&] {
    text = "it speaks TLS: name it tls://" + server.text;
    kind = kKindSpeaksTls;
    return false;
  };
  if (connection.ReceiveUntilNul(deadline, kMaxReplySize, reply, text) != ServerConnection::Received::kReply) {
    kind = KindOf(connection.fault());
    if (!server.tls && connection.received() == 0 && connection.fault() == ServerConnection::Fault::kClosed &&
        AnswersTlsHello(server, deadline))
      return speaksTls();
    return false;
  }
  if (!server.tls && LooksLikeTls(reply)) return speaksTls();
  if (reply.substr(0, 7) != "ClamAV ") {
    text = "it answered '" + reply + "', which is not clamd's version";
    kind = kKindNotClamd;
    return false;
  }
  text = reply;
  return true;
}

}  // namespace mdl32cli
