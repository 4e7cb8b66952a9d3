// Fuzz target of what the scanner makes of clamd's replies: the NUL-ended
// receive, fed the bytes in pieces of pseudo-random sizes, must agree with
// the plain reading below, and no reply is clean unless it is exactly
// "stream: OK".
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engines/clamd/clamd_protocol.h"
#include "fuzz/seeded_random.h"

namespace {

using mdl32cli::ClamdReply;
using mdl32cli::ReplyReader;
using fuzz::Hash;
using fuzz::Rng;

void CheckClassified(std::string_view reply) {
  const ClamdReply answer = mdl32cli::ClassifyReply(reply);
  if ((answer.kind == ClamdReply::Kind::kClean) != (reply == "stream: OK")) __builtin_trap();
  if (answer.kind == ClamdReply::Kind::kFound || answer.kind == ClamdReply::Kind::kIncomplete) {
    // A name, as clamd gives it: not empty, not padded, taken from the reply.
    if (answer.text.empty() || answer.text.front() == ' ' || answer.text.back() == ' ') __builtin_trap();
    if (reply.find(answer.text) == std::string_view::npos) __builtin_trap();
    if (answer.kind == ClamdReply::Kind::kIncomplete && answer.text.rfind("Heuristics.", 0) != 0) __builtin_trap();
  }
}

// The plain reading: the bytes before the first NUL, if it comes within the limit.
ReplyReader::State Expected(std::string_view bytes, size_t limit, std::string_view& reply) {
  const size_t nul = bytes.find('\0');
  const size_t before = nul == std::string_view::npos ? bytes.size() : nul;
  if (before > limit) return ReplyReader::State::kTooLong;
  if (nul == std::string_view::npos) return ReplyReader::State::kMore;
  reply = bytes.substr(0, nul);
  return ReplyReader::State::kWhole;
}

void CheckReceived(std::string_view bytes, size_t limit, Rng& rng) {
  std::string_view expectedReply;
  const ReplyReader::State expected = Expected(bytes, limit, expectedReply);
  ReplyReader reader(limit);
  size_t at = 0;
  while (at < bytes.size() && reader.state() == ReplyReader::State::kMore) {
    const size_t piece = 1 + rng.Next() % ((rng.Next() & 1) ? 7 : 600);  // the receive takes 512 at a time
    const ReplyReader::State before = reader.state();
    reader.Feed(bytes.substr(at, piece));
    if (before != ReplyReader::State::kMore) __builtin_trap();
    at += piece;
  }
  if (reader.state() != expected) __builtin_trap();
  if (reader.reply().size() > limit + 1) __builtin_trap();  // memory stays bounded
  if (expected == ReplyReader::State::kWhole) {
    if (reader.reply() != expectedReply) __builtin_trap();
    CheckClassified(reader.reply());
  }
  // A final state stays final.
  const ReplyReader::State final = reader.state();
  if (reader.Feed(std::string_view("\0stream: OK\0", 12)) != final && final != ReplyReader::State::kMore)
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  CheckClassified(bytes);
  Rng rng{Hash(bytes) | 1};
  CheckReceived(bytes, mdl32cli::kMaxReplySize, rng);
  // A small limit as well, so that replies around it are cheap to reach.
  CheckReceived(bytes, size == 0 ? 0 : static_cast<unsigned char>(data[0]) % 32, rng);
  return 0;
}
