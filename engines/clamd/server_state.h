// What one check leaves for the next about the clamd servers: which failed
// lately (on transport, or by a reply that said it could not scan), so that
// later checks try them last instead of paying their connect timeout first,
// and which refused a stream for its size, so that files that large try it
// last. It can only change the order of tries: every server is still tried,
// and a verdict only ever comes from a server's reply.
//
// The state file (one per user and server list, in the temporary folder):
//
//   mdl32cli clamd state 2
//   list 127.0.0.1:3310,10.0.0.7:3310
//   mark 1 1797400000 no connection within 5 s
//   refused 0 1797403570 26214400
//
// "list" is the servers exactly as mdl32cli.ini gives them; "mark INDEX UNTIL
// REASON" says that server INDEX (from 0) is tried last until UNTIL (seconds
// since 1970, UTC) because of REASON; "refused INDEX UNTIL SIZE" that it
// refused a stream of SIZE bytes for its size (its StreamMaxLength is below
// that), so that until UNTIL files of at least SIZE bytes try it last.
// Bounds: at most kMaxStateSize bytes, LF-ended lines, INDEX below the list's
// count and each at most once per kind of line, a mark's UNTIL at most
// retry_after seconds ahead of now and a refusal's at most
// kSizeRefusalSeconds, REASON 1 to kMaxReasonSize bytes of printable ASCII,
// SIZE at least 1. A file that breaks any of these, or holds another version
// or list, is ignored as a whole (every server up) and replaced when the next
// check has something to remember.
//
// Version 1 is the same without "refused" lines, and a file without them is
// written as version 1: a scanner that knows only version 1 reads it, and
// ignores a version 2 file as a whole, which costs it only the order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "scanner/config.h"

namespace mdl32cli {

inline constexpr size_t kMaxStateSize = 16 * 1024;
inline constexpr size_t kMaxReasonSize = 200;
// A size limit is a server's setting, which changes with its restart, not
// with its load: remembered longer than a failure.
inline constexpr uint64_t kSizeRefusalSeconds = 3600;

struct ServerMark {
  uint64_t until = 0;  // seconds since 1970; up once this has passed
  std::string reason;
  uint64_t refusedSize = 0;   // the smallest stream it refused for its size; 0: none
  uint64_t refusedUntil = 0;  // when that is forgotten
  bool Marked(uint64_t now) const { return until > now; }
  bool Refuses(uint64_t size, uint64_t now) const {
    return refusedSize > 0 && refusedUntil > now && size >= refusedSize;
  }
  // Tried last for a file of `size` bytes.
  bool MarkedFor(uint64_t size, uint64_t now) const { return Marked(now) || Refuses(size, now); }
};
using ServerMarks = std::vector<ServerMark>;  // one per server, in the list's order

// The servers as the state file names them: their texts joined by ','.
std::string ServerListText(const std::vector<ServerAddress>& servers);

// False (and `marks` all up) for a file to ignore. Marks that have run out
// are dropped.
bool ParseServerMarks(std::string_view text, std::string_view list, size_t count, uint64_t now,
                      uint64_t retryAfter, ServerMarks& marks);
// The file for `marks`; only those still in force are written.
std::string FormatServerMarks(std::string_view list, const ServerMarks& marks, uint64_t now);

// The order of tries for a file of `size` bytes: round the list from
// `first`, the servers that are up for it first, then the marked ones in the
// same order.
std::vector<size_t> TryOrder(size_t count, size_t first, const ServerMarks& marks, uint64_t now, uint64_t size = 0);

// A reason as it may stand in the file: printable ASCII, at most kMaxReasonSize bytes.
std::string StateReason(std::string_view why);

}  // namespace mdl32cli
