// What goes over the wire to clamd and what its answers mean. Commands
// carry the 'z' prefix, so every reply ends with a NUL.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace mdl32cli {

inline constexpr std::string_view kInstreamCommand{"zINSTREAM\0", 10};
inline constexpr std::string_view kVersionCommand{"zVERSION\0", 9};
inline constexpr size_t kMaxChunkSize = 64 * 1024;  // bytes of file after one length
// A file's chunks as the engine streams them. clamd takes a chunk of any
// length within StreamMaxLength; each read and each send is a system call
// (under Wine also a server round trip), so large chunks keep a large file's
// cost at clamd's own, while the buffer stays small beside a scan's memory.
// On Windows fewer, larger calls are what a native client makes; Winsock
// splits a large send itself.
inline constexpr size_t kStreamChunkSize = 1024 * 1024;
inline constexpr size_t kMaxReplySize = 4096;        // a longer reply is no reply of clamd's

// The 4-byte big-endian length in front of each chunk; 0 ends the stream.
void PutChunkLength(uint32_t length, char out[4]);

struct ClamdReply {
  enum class Kind {
    kClean,       // "stream: OK"
    kFound,       // "stream: NAME FOUND"
    kIncomplete,  // "stream: Heuristics.Limits.Exceeded... FOUND" or "...Encrypted..."
    kError,       // anything ending in "ERROR"
    kMalformed,   // any other shape
  };
  Kind kind = Kind::kMalformed;
  std::string text;  // kFound, kIncomplete: the name; otherwise the whole reply
};

// A reply to INSTREAM, without its NUL.
ClamdReply ClassifyReply(std::string_view reply);

// clamd's refusal of a stream longer than its StreamMaxLength, which it
// sends as soon as a chunk's length would pass that, before its bytes.
inline constexpr std::string_view kSizeLimitReply = "INSTREAM size limit exceeded. ERROR";
bool IsSizeRefusal(std::string_view reply);

// A reply as its pieces arrive: the bytes before the first NUL, at most
// `limit` of them. A longer reply is a reply too, and final: a server that
// says that much is no clamd to fail over from, nor a dropped connection.
class ReplyReader {
 public:
  enum class State {
    kMore,     // no NUL yet
    kWhole,    // reply() is the reply
    kTooLong,  // more than `limit` bytes and no end among them
  };
  explicit ReplyReader(size_t limit) : limit_(limit) {}
  // What the reply is after `piece`; once not kMore, more pieces change nothing.
  State Feed(std::string_view piece);
  State state() const { return state_; }
  const std::string& reply() const { return reply_; }
  uint64_t received() const { return received_; }  // bytes taken, the NUL too

 private:
  size_t limit_;
  State state_ = State::kMore;
  std::string reply_;
  uint64_t received_ = 0;
};

// "it answered N bytes without ending its reply"
std::string TooLongReplyText(uint64_t received);

}  // namespace mdl32cli
