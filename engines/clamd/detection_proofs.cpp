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

// A thread's whole body: nothing it throws (bad_alloc, the only thing the
// engine's code throws) may end the program; it becomes the server's line.
void AskServer(const EngineConfig& config, const ServerAddress& server, const std::vector<Proof>& proofs,
               const Deadline& stopBy, ServerFindings& findings) noexcept {
  try {
    findings.answered = AskVersion(config, server, stopBy, findings.version, findings.kind, &findings.tls);
    if (findings.answered) Prove(config, server, proofs, stopBy, findings);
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
