#include "engines/clamd/detection_proofs.h"

#include <windows.h>

#include <algorithm>
#include <system_error>
#include <thread>

#include "engines/builtin/test_file.h"
#include "engines/clamd/clamd_engine.h"
#include "engines/clamd/clamd_protocol.h"
#include "engines/clamd/proof_payloads.h"
#include "engines/clamd/server_connection.h"
#include "scanner/report_lines.h"

namespace mdl32cli {
namespace {

constexpr unsigned kLateReplyWaitMs = 1000;  // for a reply that a failed send may have left
// clamd answers a chunk too long for its StreamMaxLength at once, from the
// loop that reads its connections; a server that says nothing this long
// waits for the chunk's bytes.
constexpr unsigned kStreamLimitWaitMs = 2000;

struct Proof {
  std::string what;             // what the stream holds, for the report
  std::string stream;           // the INSTREAM command, the chunks and the end
  std::string_view cleanKind;   // the kind of problem when the server calls it clean
  bool mustFind = false;        // a name of clamd's limits is no pass either
};

// The payload as INSTREAM sends it, in chunks of at most kMaxChunkSize.
std::string InstreamBytes(std::string_view payload) {
  std::string bytes(kInstreamCommand);
  char length[4];
  for (size_t at = 0; at < payload.size(); at += kMaxChunkSize) {
    const std::string_view chunk = payload.substr(at, kMaxChunkSize);
    PutChunkLength(static_cast<uint32_t>(chunk.size()), length);
    bytes.append(length, 4).append(chunk);
  }
  PutChunkLength(0, length);
  return bytes.append(length, 4);
}

std::vector<Proof> MakeProofs() {
  const std::string text = TestFileText();
  std::vector<Proof> proofs;
  proofs.push_back({"the test text", InstreamBytes(text), kKindNotDetected, true});
  proofs.push_back({"the test text " + std::to_string(kProofDepth) + " archives deep",
                    InstreamBytes(NestedZips(text, kProofDepth)), kKindLimitsPassed});
  proofs.push_back({"the test text at the end of a " + std::to_string(kProofMemberZeros >> 20) +
                        " MiB archive member",
                    InstreamBytes(ZerosThenTextZip("zeros.txt", kProofMemberZeros, text)), kKindMemberPassed});
  return proofs;
}

unsigned Milliseconds(unsigned seconds) { return seconds * 1000; }

// One stream to the server and its reply; false with why there is none.
bool Instream(const EngineConfig& config, const ServerAddress& server, std::string_view stream, const Deadline& stopBy,
              std::string& reply, std::string& why) {
  ServerConnection connection(config, server);
  if (!connection.Connect(Earlier(stopBy, Deadline(Milliseconds(config.connectTimeoutSeconds))), why)) return false;
  const Deadline deadline = Earlier(stopBy, Deadline(Milliseconds(config.scanTimeoutSeconds)));
  const ServerConnection::Sent sent = connection.Send(stream, deadline, why);
  // A server that cuts the stream off may still have said why.
  const Deadline replyBy =
      sent == ServerConnection::Sent::kFailed ? Earlier(deadline, Deadline(kLateReplyWaitMs)) : deadline;
  std::string receiveWhy;
  switch (connection.ReceiveUntilNul(replyBy, kMaxReplySize, reply, receiveWhy)) {
    case ServerConnection::Received::kReply: return true;
    case ServerConnection::Received::kTooLong: break;
    case ServerConnection::Received::kFailed:
      if (sent == ServerConnection::Sent::kFailed) return false;
      break;
  }
  why = receiveWhy;
  return false;
}

// Each proof in turn; after a stream that got no verdict the others would
// only wait as long.
void Prove(const EngineConfig& config, const ServerAddress& server, const std::vector<Proof>& proofs,
           const Deadline& stopBy, ServerFindings& findings) {
  findings.proved = true;
  for (const Proof& proof : proofs) {
    std::string reply, why;
    if (stopBy.Passed()) {
      findings.proved = false;
      findings.proofLines.push_back(
          WithKind(ProofFailedLine(server.text, "no time was left for " + proof.what + " (all servers get " +
                                                    std::to_string(kEngineReportMs / 1000) + " s)"),
                   kKindNoTime));
      return;
    }
    const Deadline scanBy(Milliseconds(config.scanTimeoutSeconds));
    if (Instream(config, server, proof.stream, stopBy, reply, why)) {
      const ClamdReply answer = ClassifyReply(reply);
      const bool found = answer.kind == ClamdReply::Kind::kFound;
      if (found || (answer.kind == ClamdReply::Kind::kIncomplete && !proof.mustFind)) {
        findings.proofLines.push_back(ProofLine(server.text, proof.what, answer.text, found));
        continue;
      }
      if (answer.kind == ClamdReply::Kind::kClean || answer.kind == ClamdReply::Kind::kIncomplete) {
        findings.proved = false;
        findings.proofLines.push_back(WithKind(
            ProofFailedLine(server.text, "it answers '" + reply + "' for " + proof.what), proof.cleanKind));
        continue;
      }
      why = "it answers '" + reply + "'";
    }
    findings.proved = false;
    // Cut off by the report's budget, not by scan_timeout: a check would
    // have waited longer, and may get its verdict.
    if (stopBy.Passed() && !scanBy.Passed()) {
      findings.proofLines.push_back(WithKind(
          ProofFailedLine(server.text, "it answers VERSION but gives no verdict for " + proof.what + " within the " +
                                           std::to_string(kEngineReportMs / 1000) + " s all servers get (its " +
                                           "scan_timeout of " + std::to_string(config.scanTimeoutSeconds) +
                                           " s is not over: it is slow, not known to be broken)"),
          kKindSlow));
      return;
    }
    findings.proofLines.push_back(WithKind(
        ProofFailedLine(server.text, "it answers VERSION but gives no verdict for " + proof.what + " (" + why + ")"),
        kKindNoScan));
    findings.scanned = false;
    return;
  }
}

// clamd weighs a chunk's declared length against what is left of its
// StreamMaxLength before it reads the chunk's bytes: a stream whose first
// chunk declares max_size bytes, and sends none of them, is refused at once
// by a server whose limit is below max_size and waited on by any other.
void ProveStreamLimit(const EngineConfig& config, const ServerAddress& server, const Deadline& stopBy,
                      ServerFindings& findings) {
  using StreamLimit = ServerFindings::StreamLimit;
  const uint64_t declared = std::min<uint64_t>(config.maxSize, 0xffffffffu);
  const std::string what = "the start of a stream of max_size, " + std::to_string(declared) + " bytes";
  const auto fail = [&](const std::string& problem, std::string_view kind) {
    findings.proved = false;
    findings.proofLines.push_back(WithKind(ProofFailedLine(server.text, problem), kind));
  };
  const auto noTime = [&] {
    fail("no time was left for " + what + " (all servers get " + std::to_string(kEngineReportMs / 1000) + " s)",
         kKindNoTime);
  };
  if (stopBy.Passed()) return noTime();
  std::string stream(kInstreamCommand);
  char length[4];
  PutChunkLength(static_cast<uint32_t>(declared), length);
  stream.append(length, 4);
  ServerConnection connection(config, server);
  std::string why, reply;
  if (!connection.Connect(Earlier(stopBy, Deadline(Milliseconds(config.connectTimeoutSeconds))), why))
    return fail("it answers VERSION but takes no connection for " + what + " (" + why + ")", kKindNoScan);
  const Deadline waitEnds = Earlier(stopBy, Deadline(kStreamLimitWaitMs));
  if (connection.Send(stream, waitEnds, why) == ServerConnection::Sent::kFailed)
    return fail("it answers VERSION but does not take " + what + " (" + why + ")", kKindNoScan);
  switch (connection.ReceiveUntilNul(waitEnds, kMaxReplySize, reply, why)) {
    case ServerConnection::Received::kReply:
      if (IsSizeRefusal(reply)) {
        findings.streamLimit = StreamLimit::kBelowMaxSize;
        return fail("its StreamMaxLength is below max_size (" + std::to_string(declared) +
                        " bytes): it answers '" + reply + "' for " + what + ", so every file between the two "
                        "goes to another server or gets no verdict",
                    kKindStreamLimit);
      }
      return fail("it answers '" + reply + "' for " + what, kKindNoScan);
    case ServerConnection::Received::kTooLong: return fail("it answers " + why + " for " + what, kKindNoScan);
    case ServerConnection::Received::kFailed: break;
  }
  // Silence for the whole wait is the pass; a wait that the run's end cut
  // short proves nothing.
  if (connection.timedOut() && !stopBy.Passed()) {
    findings.streamLimit = StreamLimit::kAtLeastMaxSize;
    findings.proofLines.push_back(StreamLimitLine(server.text, declared));
    return;
  }
  if (stopBy.Passed()) return noTime();
  fail("it answers VERSION but gives no answer for " + what + " (" + why + ")", kKindNoScan);
}

// A thread's whole body: nothing it throws (bad_alloc, the only thing the
// engine's code throws) may end the program; it becomes the server's line.
void AskServer(const EngineConfig& config, const ServerAddress& server, const std::vector<Proof>& proofs,
               const Deadline& stopBy, ServerFindings& findings) noexcept {
  try {
    findings.answered = AskVersion(config, server, stopBy, findings.version, findings.kind, &findings.tls);
    if (!findings.answered) return;
    Prove(config, server, proofs, stopBy, findings);
    // A server whose proofs already failed for want of time has its problem
    // line; a second one saying the time is up would only repeat it.
    if (findings.scanned && (findings.proved || !stopBy.Passed())) ProveStreamLimit(config, server, stopBy, findings);
  } catch (...) {
    findings.proofLines.clear();
    findings.proved = false;
    try {
      if (findings.answered) {
        findings.proofLines.push_back(
            WithKind(ProofFailedLine(server.text, "memory ran out while proving it"), kKindNetwork));
      } else {
        findings.version = "memory ran out while asking it";
        findings.kind = kKindNetwork;
      }
    } catch (...) {  // not even that fits: the server's line says only that it was not reached
      findings.answered = false;
      findings.kind = kKindNetwork;
    }
  }
}

}  // namespace

std::vector<ServerFindings> AskServers(const EngineConfig& config, const Deadline& stopBy) {
  const WinsockSession winsock;  // once for all the threads
  const std::vector<Proof> proofs = MakeProofs();
  std::vector<ServerFindings> findings(config.servers.size());
  std::vector<std::thread> threads;
  threads.reserve(config.servers.size());  // at most kMaxServers: no growth, so no throw, below
  for (size_t i = 0; i < config.servers.size(); ++i) {
    try {
      threads.emplace_back(AskServer, std::cref(config), std::cref(config.servers[i]), std::cref(proofs),
                           std::cref(stopBy), std::ref(findings[i]));
    } catch (...) {  // no thread for it (system_error): asked here, after the others
      AskServer(config, config.servers[i], proofs, stopBy, findings[i]);
    }
  }
  for (std::thread& thread : threads) thread.join();
  return findings;
}

}  // namespace mdl32cli
