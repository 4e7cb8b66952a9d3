// The clamd engine: each file goes to ClamAV's daemon over TCP by INSTREAM,
// chunk by chunk, to the servers of mdl32cli.ini in turn (from the first, or
// with order = random from any). Only a server that answers "stream: OK"
// after the whole file makes the file clean; a transport failure (no
// connection, a timeout, a connection that ends before a whole reply) moves
// on to the next server, any reply is final. A server that reset before any
// reply gets `retries` more attempts after a short pause, and one that failed
// on transport is tried last by the checks of the next `retry_after` seconds.
#pragma once

#include <string>

#include "mdl32cli/config.h"
#include "mdl32cli/engine.h"

namespace mdl32cli {

class ClamdEngine : public Engine {
 public:
  explicit ClamdEngine(EngineConfig config);
  Verdict Scan(TargetFile& file) override;
  // clamd finds, it does not disinfect: never a cure, the file stays as it was.
  CureOutcome Cure(TargetFile& file, const Verdict& found) override;

 private:
  enum class Attempt {
    kVerdict,    // `verdict` is final: the server's reply, or a fault of the file
    kTransport,  // the server gave no reply: try the next one
    kNoVerdict,  // the server answered something that is no verdict
    kReset,      // a transport failure after connecting and before any reply: worth another attempt
  };
  Attempt ScanOn(const ServerAddress& server, TargetFile& file, unsigned long long stopBy, Verdict& verdict,
                 std::string& why);
  // ScanOn, again after a reset as `retries` allows and the time left.
  Attempt ScanWithRetries(const ServerAddress& server, TargetFile& file, unsigned long long stopBy,
                          Verdict& verdict, std::string& why);
  void Queue(std::string_view bytes);

  EngineConfig config_;
  std::string frame_;    // one chunk's length and bytes
  std::string pending_;  // what goes out in the next send
};

// A number from 0 to `count` - 1 that differs between checks started at once.
size_t RandomIndex(size_t count);

// "mdl32cli --engine" for all servers together: well below the 60 s that
// hxphost doctor waits for it, so that every line reaches the doctor.
inline constexpr unsigned kEngineReportMs = 40 * 1000;

// For "mdl32cli --engine": the server's VERSION answer by `stopBy` (a
// GetTickCount64() time); false with why it cannot be had in `text` and the
// kind of the problem in `kind` (one of the words in report_lines.h). For a
// tls:// server, what its handshake showed goes into `tls` when given.
struct TlsDetails;
bool AskVersion(const EngineConfig& config, const ServerAddress& server, unsigned long long stopBy,
                std::string& text, std::string_view& kind, TlsDetails* tls = nullptr);

}  // namespace mdl32cli
