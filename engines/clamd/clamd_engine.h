// The clamd engine: each file goes to ClamAV's daemon over TCP by INSTREAM,
// chunk by chunk, to the servers of mdl32cli.ini in turn (from the first, or
// with order = random from any). Only a server that answers "stream: OK"
// after the whole file makes the file clean. Once a byte of a reply has
// come, the attempt is final: a reply, even one cut off, is never taken to
// another server, unless it is a whole reply that says the server could not
// scan (one ending in ERROR): that is the server's failure, and the next one
// is asked. Before any reply, a connection that was reset or closed (at
// connect, while sending or while waiting) gets `retries` more attempts
// after a short pause, and then, as a time-out or a server that cannot be
// reached at all, moves on to the next server. A server that failed so is
// tried last by the checks of the next `retry_after` seconds; one that
// refused a stream for its size only by the checks of files at least as
// large, for kSizeRefusalSeconds.
#pragma once

#include <string>

#include "common/win32/deadline.h"
#include "scanner/config.h"
#include "scanner/engine.h"
#include "engines/clamd/server_state.h"
#include "engines/clamd/server_connection.h"

namespace mdl32cli {

// How one attempt on one server ended.
enum class ClamdAttempt {
  kVerdict,    // `verdict` is final: the server's reply, or a fault of the file
  kTransport,  // the server gave no reply and cannot be asked again now: try the next one
  kNoVerdict,  // the server answered something that is no verdict, or began a reply and cut it: final
  kReset,      // reset or closed before any reply: worth another attempt
  kRefused,    // a whole reply that it could not scan (ERROR): try the next one
  kTooLarge,   // a whole reply that the stream passes its StreamMaxLength: try the next one
};

class ClamdEngine : public Engine {
 public:
  // Every check of this engine ends by `runEnds`, the scanner run's one budget.
  ClamdEngine(EngineConfig config, const tirvex::win32::Deadline& runEnds);
  EngineVerdict Scan(TargetFile& file) override;
  // clamd finds, it does not disinfect: never a cure, the file stays as it was.
  CureOutcome Cure(TargetFile& file, const EngineVerdict& found) override;

 private:
  // Where the first try of a file of `size` bytes goes, by order and the servers' marks.
  size_t FirstServer(const ServerMarks& marks, uint64_t now, uint64_t size) const;
  // Each server in turn until one decides; `marks` as this check found them,
  // `tried` what each undecided server said.
  bool TryServers(TargetFile& file, uint64_t size, ServerMarks& marks, EngineVerdict& verdict, std::string& tried);
  // What an attempt with a file of `size` bytes says of the server for later checks.
  void Remember(ServerMark& mark, ClamdAttempt attempt, const EngineVerdict& verdict, const std::string& why,
                uint64_t size) const;
  // ScanOn, again after a reset as `retries` allows and the time left.
  ClamdAttempt ScanWithRetries(const ServerAddress& server, TargetFile& file, uint64_t size, EngineVerdict& verdict,
                               std::string& why);
  // One attempt: connect, stream the file (of `size` bytes when it was
  // opened), receive and classify the reply.
  ClamdAttempt ScanOn(const ServerAddress& server, TargetFile& file, uint64_t size, EngineVerdict& verdict,
                      std::string& why);
  // The command, the file's chunks and the end; false for a fault of the
  // file (final, in `verdict`), else how the sending ended in `sent`.
  bool StreamFile(ServerConnection& connection, TargetFile& file, const tirvex::win32::Deadline& deadline,
                  ServerConnection::Sent& sent, EngineVerdict& verdict, std::string& why);

  EngineConfig config_;
  tirvex::win32::Deadline runEnds_;
  std::string frame_;  // the command, one chunk's length and bytes, the end
};

// A number from 0 to `count` - 1 that differs between checks started at once.
size_t RandomIndex(size_t count);

// "mdl32cli --engine" for all servers together.
inline constexpr unsigned kEngineReportMs = tirvex::kEngineReportMs;

// For "mdl32cli --engine": the server's VERSION answer by `stopBy`; false
// with why it cannot be had in `text` and the kind of the problem in `kind`
// (one of the words in report_lines.h). For a tls:// server, what its
// handshake showed goes into `tls` when given.
struct TlsDetails;
bool AskVersion(const EngineConfig& config, const ServerAddress& server, const tirvex::win32::Deadline& stopBy,
                std::string& text, std::string_view& kind, TlsDetails* tls = nullptr);

}  // namespace mdl32cli
