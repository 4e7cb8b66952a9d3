#include "mdl32cli/engines/clamd/clamd_engine.h"

#include <algorithm>

#include "mdl32cli/engines/clamd/clamd_protocol.h"
#include "mdl32cli/engines/clamd/tcp_connection.h"
#include "mdl32cli/report_lines.h"

namespace mdl32cli {
namespace {

constexpr unsigned kVersionWaitMs = 10 * 1000;
// All servers together: the report, with its reason, is written before the
// plug-in's five-minute limit ends the scanner.
constexpr unsigned kWholeScanMs = kMaxTimeoutSeconds * 1000;
constexpr unsigned kLateReplyWaitMs = 1000;  // for a reply that a failed send may have left

unsigned Milliseconds(unsigned seconds) { return seconds * 1000; }

std::string_view KindOf(TcpConnection::Fault fault) {
  switch (fault) {
    case TcpConnection::Fault::kUnknownHost: return kKindUnknownHost;
    case TcpConnection::Fault::kRefused: return kKindRefused;
    case TcpConnection::Fault::kUnreachable: return kKindUnreachable;
    case TcpConnection::Fault::kTimeout: return kKindTimeout;
    case TcpConnection::Fault::kClosed: return kKindClosed;
    case TcpConnection::Fault::kTooLong: return kKindNotClamd;
    case TcpConnection::Fault::kNone:
    case TcpConnection::Fault::kOther: break;
  }
  return kKindNetwork;
}

}  // namespace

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
  std::string tried;
  for (const ServerAddress& server : config_.servers) {
    std::string why = "no time was left for it";
    verdict = Verdict();
    const Attempt attempt = GetTickCount64() < stopBy ? ScanOn(server, file, stopBy, verdict, why) : Attempt::kTransport;
    if (attempt == Attempt::kVerdict) return verdict;
    tried += (tried.empty() ? "" : "; ") + server.text + ": " + why;
    if (attempt == Attempt::kNoVerdict) break;
  }
  verdict = Verdict();
  verdict.reason = "no clamd server gave a verdict (" + tried + ")";
  return verdict;
}

ClamdEngine::Attempt ClamdEngine::ScanOn(const ServerAddress& server, TargetFile& file, Deadline stopBy,
                                         Verdict& verdict, std::string& why) {
  TcpConnection connection;
  if (!connection.Connect(server.host, server.port,
                          std::min(stopBy, DeadlineIn(Milliseconds(config_.connectTimeoutSeconds))), why))
    return Attempt::kTransport;
  const Deadline deadline = std::min(stopBy, DeadlineIn(Milliseconds(config_.scanTimeoutSeconds)));
  if (!file.Rewind(verdict.reason)) return Attempt::kVerdict;

  // The command, then chunks of the file, then a chunk of length 0.
  TcpConnection::Sent sent = connection.Send(kInstreamCommand, deadline, why);
  uint64_t total = 0;
  while (sent == TcpConnection::Sent::kAll) {
    size_t got = 0;
    if (!file.Read(frame_.data() + 4, kMaxChunkSize, got, verdict.reason)) return Attempt::kVerdict;
    total += got;
    if (total > config_.maxSize) {  // it grew since its size was read
      verdict.reason = "more than max_size bytes";
      return Attempt::kVerdict;
    }
    PutChunkLength(static_cast<uint32_t>(got), frame_.data());
    sent = connection.Send(std::string_view(frame_.data(), 4 + got), deadline, why);
    if (got == 0) break;
  }
  const bool wholeFile = sent == TcpConnection::Sent::kAll;

  // A server that cuts the stream off may still have said why.
  std::string reply, receiveWhy;
  const Deadline replyBy = sent == TcpConnection::Sent::kFailed
                               ? std::min(deadline, DeadlineIn(kLateReplyWaitMs))
                               : deadline;
  switch (connection.ReceiveUntilNul(replyBy, kMaxReplySize, reply, receiveWhy)) {
    case TcpConnection::Received::kReply: break;
    case TcpConnection::Received::kTooLong:  // it did answer: final
      why = receiveWhy;
      return Attempt::kNoVerdict;
    case TcpConnection::Received::kFailed:
      if (sent != TcpConnection::Sent::kFailed) why = receiveWhy;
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
                std::string_view& kind) {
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
  TcpConnection connection;
  if (!connection.Connect(server.host, server.port,
                          std::min(stopBy, DeadlineIn(Milliseconds(config.connectTimeoutSeconds))), text)) {
    kind = KindOf(connection.fault());
    return false;
  }
  const Deadline deadline =
      std::min(stopBy, DeadlineIn(std::min(kVersionWaitMs, Milliseconds(config.scanTimeoutSeconds))));
  const TcpConnection::Sent sent = connection.Send(kVersionCommand, deadline, text);
  if (sent == TcpConnection::Sent::kFailed) {
    kind = KindOf(connection.fault());
    return false;
  }
  std::string reply;
  if (sent == TcpConnection::Sent::kPeerSpoke) {
    // Readable may also mean closed: only bytes are speaking.
    if (connection.ReceiveUntilNul(deadline, kMaxReplySize, reply, text) == TcpConnection::Received::kFailed &&
        connection.fault() == TcpConnection::Fault::kClosed) {
      kind = kKindClosed;
      return false;
    }
    text = "it spoke before it was asked";
    kind = kKindNotClamd;
    return false;
  }
  if (connection.ReceiveUntilNul(deadline, kMaxReplySize, reply, text) != TcpConnection::Received::kReply) {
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
