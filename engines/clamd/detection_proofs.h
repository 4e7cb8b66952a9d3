// "mdl32cli --engine" asks every clamd server at once, so that a server that
// hangs costs no other its time: first VERSION, then, from a server that
// answered, three small streams that it must not call clean (the anti-virus
// test text alone, 20 archives deep, and at the end of an archive member
// larger than clamd's default MaxFileSize), and the start of a stream that
// declares max_size bytes, which it must not refuse. A server that answers
// VERSION is not yet one that scans: its TemporaryDirectory may be gone, its
// AlertExceedsMax off, its limits such that large members pass unscanned,
// its StreamMaxLength below max_size.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engines/clamd/tcp_connection.h"
#include "engines/clamd/tls_channel.h"
#include "scanner/config.h"

namespace mdl32cli {

struct ServerFindings {
  bool answered = false;  // VERSION
  std::string version;    // its answer, or why there is none
  std::string_view kind;  // then the kind of the problem (report_lines.h)
  // One line per proof passed, or a "Could not" line with its kind for the
  // proof that failed (a server that gives no verdict at all gets one line).
  std::vector<std::string> proofLines;
  bool proved = false;  // every proof passed
  bool scanned = true;  // no stream went without a verdict
  enum class StreamLimit { kUnknown, kAtLeastMaxSize, kBelowMaxSize } streamLimit = StreamLimit::kUnknown;
  TlsDetails tls;       // tls://: what its handshake for VERSION showed
};

// One entry per server of `config`, in its order, all by `stopBy`.
std::vector<ServerFindings> AskServers(const EngineConfig& config, const Deadline& stopBy);

}  // namespace mdl32cli
