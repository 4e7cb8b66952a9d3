#include "mdl32cli/engines/clamd/clamd_engine.h"

#include <windows.h>

#include <algorithm>

#include "mdl32cli/engines/clamd/clamd_protocol.h"
#include "mdl32cli/engines/clamd/state_file.h"
#include "mdl32cli/engines/clamd/server_connection.h"
#include "mdl32cli/engines/clamd/tcp_connection.h"
#include "mdl32cli/engines/clamd/tls_channel.h"
#include "mdl32cli/report_lines.h"

namespace mdl32cli {
namespace {

constexpr unsigned kVersionWaitMs = 10 * 1000;
// All servers together: the report, with its reason, is written before the
// plug-in's five-minute limit ends the scanner.
constexpr unsigned kWholeScanMs = kMaxTimeoutSeconds * 1000;
constexpr unsigned kLateReplyWaitMs = 1000;  // for a reply that a failed send may have left
// The pause before another attempt on a server that reset: long enough for a
// busy clamd to take a connection off its queue, short against a check.
constexpr unsigned kRetryPauseMinMs = 100, kRetryPauseMaxMs = 500;
// Fewer bytes than this wait for more before they are sent: a small file
// goes out with its command and its end in one send.
constexpr size_t kSendAtBytes = 4 + kMaxChunkSize;

unsigned Milliseconds(unsigned seconds) { return seconds * 1000; }

uint64_t Mix(uint64_t x) {  // splitmix64's finaliser
  x += 0x9e3779b97f4a7c15ull;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
  return x ^ (x >> 31);
}

std::string_view KindOf(TcpConnection::Fault fault) {
  switch (fault) {
    case TcpConnection::Fault::kUnknownHost: return kKindUnknownHost;
    case TcpConnection::Fault::kRefused: return kKindRefused;
    case TcpConnection::Fault::kUnreachable: return kKindUnreachable;
    case TcpConnection::Fault::kTimeout: return kKindTimeout;
    case TcpConnection::Fault::kClosed: return kKindClosed;
    case TcpConnection::Fault::kTooLong: return kKindNotClamd;
    case TcpConnection::Fault::kTls: return kKindTls;
    case TcpConnection::Fault::kCertificate: return kKindCertificate;
    case TcpConnection::Fault::kExpired: return kKindCertificateExpired;
    case TcpConnection::Fault::kNone:
    case TcpConnection::Fault::kOther: break;
  }
  return kKindNetwork;
}

}  // namespace

size_t RandomIndex(size_t count) {
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  static uint64_t state = static_cast<uint64_t>(counter.QuadPart) ^ (uint64_t{GetCurrentProcessId()} << 32);
  state = Mix(state);
  return count == 0 ? 0 : static_cast<size_t>(state % count);
}

ClamdEngine::ClamdEngine(EngineConfig config)
    : config_(std::move(config)), frame_(4 + kMaxChunkSize, '\0') {}

Verdict ClamdEngine::Scan(TargetFile& file) {
  Verdict verdict;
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
  const Deadline stopBy = DeadlineIn(kWholeScanMs);
  const size_t count = config_.servers.size();
  // What earlier checks found only decides which server is tried first.
  const bool remember = config_.retryAfterSeconds > 0;
  const StateFile state(config_.servers);
  ServerMarks marks = remember ? state.Read(NowSeconds(), config_.retryAfterSeconds) : ServerMarks(count);
  const ServerMarks before = marks;
  const uint64_t start = NowSeconds();
  size_t first = 0;
  if (config_.order == ServerOrder::kRandom) {
    // A random server among those that are up, so that a marked one's share
    // goes to all the others, not to the one after it.
    std::vector<size_t> up;
    for (size_t i = 0; i < count; ++i)
      if (!marks[i].Marked(start)) up.push_back(i);
    first = up.empty() ? RandomIndex(count) : up[RandomIndex(up.size())];
  }

  std::string tried;
  bool decided = false;
  for (const size_t index : TryOrder(count, first, marks, start)) {
    const ServerAddress& server = config_.servers[index];
    std::string why = "no time was left for it";
    verdict = Verdict();
    const bool timeLeft = GetTickCount64() < stopBy;
    const Attempt attempt = timeLeft ? ScanWithRetries(server, file, stopBy, verdict, why) : Attempt::kTransport;
    const bool failed = attempt == Attempt::kTransport || attempt == Attempt::kReset;
    if (timeLeft) marks[index] = failed ? ServerMark{NowSeconds() + config_.retryAfterSeconds, StateReason(why)}
                                        : ServerMark();  // it answered: up
    if (attempt == Attempt::kVerdict) {
      decided = true;
      break;
    }
    tried += (tried.empty() ? "" : "; ") + server.text + ": " + why;
    if (attempt == Attempt::kNoVerdict) break;
  }

  // Only a change is written, onto what other checks may have written meanwhile.
  if (remember) {
    const uint64_t now = NowSeconds();
    bool changed = false;
    for (size_t i = 0; i < count; ++i) changed = changed || marks[i].Marked(now) != before[i].Marked(now);
    if (changed) {
      ServerMarks latest = state.Read(now, config_.retryAfterSeconds);
      for (size_t i = 0; i < count; ++i)
        if (marks[i].Marked(now) != before[i].Marked(now)) latest[i] = marks[i];
      state.Write(latest, now);
    }
  }
  if (decided) return verdict;
  verdict = Verdict();
  verdict.reason = "no clamd server gave a verdict (" + tried + ")";
  return verdict;
}

ClamdEngine::Attempt ClamdEngine::ScanWithRetries(const ServerAddress& server, TargetFile& file, Deadline stopBy,
                                                  Verdict& verdict, std::string& why) {
  for (unsigned attempt = 0;; ++attempt) {
    const Attempt outcome = ScanOn(server, file, stopBy, verdict, why);
    if (outcome != Attempt::kReset || attempt == config_.retries) return outcome;
    const unsigned pause =
        kRetryPauseMinMs + static_cast<unsigned>(RandomIndex(kRetryPauseMaxMs - kRetryPauseMinMs + 1));
    // The pause and a connect must fit in what is left; otherwise the next server gets the time.
    if (GetTickCount64() + pause + Milliseconds(config_.connectTimeoutSeconds) >= stopBy) return outcome;
    Sleep(pause);
    verdict = Verdict();
  }
}

void ClamdEngine::Queue(std::string_view bytes) { pending_.append(bytes.data(), bytes.size()); }

ClamdEngine::Attempt ClamdEngine::ScanOn(const ServerAddress& server, TargetFile& file, Deadline stopBy,
                                         Verdict& verdict, std::string& why) {
  ServerConnection connection(config_, server);
  if (!connection.Connect(std::min(stopBy, DeadlineIn(Milliseconds(config_.connectTimeoutSeconds))), why))
    return Attempt::kTransport;
  const Deadline deadline = std::min(stopBy, DeadlineIn(Milliseconds(config_.scanTimeoutSeconds)));
  if (!file.Rewind(verdict.reason)) return Attempt::kVerdict;

  // The command, then chunks of the file, then a chunk of length 0. Each
  // Winsock call is costly under Wine, so bytes are gathered up to a chunk's
  // worth before they go: a small file takes one send.
  pending_.clear();
  Queue(kInstreamCommand);
  ServerConnection::Sent sent = ServerConnection::Sent::kAll;
  uint64_t total = 0;
  for (;;) {
    size_t got = 0;
    if (!file.Read(frame_.data() + 4, kMaxChunkSize, got, verdict.reason)) return Attempt::kVerdict;
    total += got;
    if (total > config_.maxSize) {  // it grew since its size was read
      verdict.reason = "more than max_size bytes";
      return Attempt::kVerdict;
    }
    PutChunkLength(static_cast<uint32_t>(got), frame_.data());
    Queue(std::string_view(frame_.data(), 4 + got));
    if (got == 0 || pending_.size() >= kSendAtBytes) {
      sent = connection.Send(pending_, deadline, why);
      pending_.clear();
    }
    if (got == 0 || sent != ServerConnection::Sent::kAll) break;
  }
  const bool wholeFile = sent == ServerConnection::Sent::kAll;

  // A server that cuts the stream off may still have said why.
  std::string reply, receiveWhy;
  const Deadline replyBy = sent == ServerConnection::Sent::kFailed
                               ? std::min(deadline, DeadlineIn(kLateReplyWaitMs))
                               : deadline;
  switch (connection.ReceiveUntilNul(replyBy, kMaxReplySize, reply, receiveWhy)) {
    case ServerConnection::Received::kReply: break;
    case ServerConnection::Received::kTooLong:  // it did answer: final
      why = receiveWhy;
      return Attempt::kNoVerdict;
    case ServerConnection::Received::kFailed:
      if (sent != ServerConnection::Sent::kFailed) why = receiveWhy;
      // Reset or closed before a byte of reply, and no deadline ran out: a
      // busy server's refusal, which a moment later may be taken.
      if (connection.received() == 0 && !connection.timedOut()) return Attempt::kReset;
      return Attempt::kTransport;
  }
  const ClamdReply answer = ClassifyReply(reply);
  switch (answer.kind) {
    case ClamdReply::Kind::kClean:
      if (!wholeFile) {
        why = "it answered '" + reply + "' before the whole file was sent";
        return Attempt::kNoVerdict;
      }
      verdict.kind = Verdict::Kind::kClean;
      return Attempt::kVerdict;
    case ClamdReply::Kind::kFound:
      verdict.kind = Verdict::Kind::kInfected;
      verdict.names.push_back(answer.text);
      return Attempt::kVerdict;
    case ClamdReply::Kind::kIncomplete:
      verdict.kind = Verdict::Kind::kIncomplete;
      verdict.names.push_back(answer.text);
      return Attempt::kVerdict;
    case ClamdReply::Kind::kError:
      verdict.reason = reply;
      return Attempt::kVerdict;
    case ClamdReply::Kind::kMalformed:
      break;
  }
  why = "it answered '" + reply + "', which is no verdict";
  return Attempt::kNoVerdict;
}

CureOutcome ClamdEngine::Cure(TargetFile&, const Verdict&) {
  CureOutcome outcome;
  outcome.reason = "the engine cannot remove viruses";
  return outcome;
}

bool AskVersion(const EngineConfig& config, const ServerAddress& server, Deadline stopBy, std::string& text,
                std::string_view& kind, TlsDetails* tls) {
  if (GetTickCount64() >= stopBy) {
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
      connection.Connect(std::min(stopBy, DeadlineIn(Milliseconds(config.connectTimeoutSeconds))), text);
  if (tls != nullptr && connection.tls() != nullptr) *tls = *connection.tls();
  if (!connected) {
    kind = KindOf(connection.fault());
    return false;
  }
  const Deadline deadline =
      std::min(stopBy, DeadlineIn(std::min(kVersionWaitMs, Milliseconds(config.scanTimeoutSeconds))));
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
  if (connection.ReceiveUntilNul(deadline, kMaxReplySize, reply, text) != ServerConnection::Received::kReply) {
    kind = KindOf(connection.fault());
    return false;
  }
  if (reply.substr(0, 7) != "ClamAV ") {
    text = "it answered '" + reply + "', which is not clamd's version";
    kind = kKindNotClamd;
    return false;
  }
  text = reply;
  return true;
}

}  // namespace mdl32cli
