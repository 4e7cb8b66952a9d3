/*
 * Encodes chunk lengths for the stream to clamd and turns what comes back into an outcome. Reply
 * bytes are gathered up to the first NUL or past the size limit, and a finished text is then
 * classified. Clean takes an exact match, so unfamiliar text ends as malformed.
 */
#include "engines/clamd/clamd_protocol.h"

namespace mdl32cli {
namespace {

constexpr std::string_view kPrefix = "stream: ";
constexpr std::string_view kFound = " FOUND";
// Names clamd gives a file it did not look at in full: no verdict either way.
constexpr std::string_view kIncompleteNames[] = {"Heuristics.Limits.Exceeded", "Heuristics.Encrypted"};

bool StartsWith(std::string_view text, std::string_view start) { return text.substr(0, start.size()) == start; }
bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

}  // namespace

// Most significant byte first: 1000 is sent as 00 00 03 E8.
void PutChunkLength(uint32_t length, char out[4]) {
  out[0] = static_cast<char>(length >> 24);
  out[1] = static_cast<char>(length >> 16);
  out[2] = static_cast<char>(length >> 8);
  out[3] = static_cast<char>(length);
}

ClamdReply ClassifyReply(std::string_view reply) {
  using Kind = ClamdReply::Kind;
  if (reply == "stream: OK") return {Kind::kClean, std::string(reply)};
  if (EndsWith(reply, "ERROR")) return {Kind::kError, std::string(reply)};
  // In "stream: FOUND" prefix and suffix share one space; the size test rejects it, since the
  // name's length would wrap below zero, and keeps front() and back() off an empty name.
  if (StartsWith(reply, kPrefix) && EndsWith(reply, kFound) && reply.size() > kPrefix.size() + kFound.size()) {
    const std::string_view name = reply.substr(kPrefix.size(), reply.size() - kPrefix.size() - kFound.size());
    if (name.front() == ' ' || name.back() == ' ') return {Kind::kMalformed, std::string(reply)};
    for (std::string_view incomplete : kIncompleteNames)
      if (StartsWith(name, incomplete)) return {Kind::kIncomplete, std::string(name)};
    return {Kind::kFound, std::string(name)};
  }
  return {Kind::kMalformed, std::string(reply)};
}

bool IsSizeRefusal(std::string_view reply) { return reply == kSizeLimitReply; }

ReplyReader::State ReplyReader::Feed(std::string_view piece) {
  // While more is awaited reply_ holds at most limit_ bytes, so the subtraction below cannot wrap.
  if (state_ != State::kMore) return state_;
  const size_t nul = piece.find('\0');
  const std::string_view before = piece.substr(0, nul);
  received_ += nul == std::string_view::npos ? piece.size() : nul + 1;
  // Never more than the limit and one byte is kept, however large the piece.
  reply_.append(before.substr(0, limit_ + 1 - reply_.size()));
  // Tested before the NUL: with a limit of 10, ten bytes and a NUL are whole, eleven are too long.
  if (reply_.size() > limit_) state_ = State::kTooLong;
  else if (nul != std::string_view::npos) state_ = State::kWhole;
  return state_;
}

std::string TooLongReplyText(uint64_t received) {
  return "it answered " + std::to_string(received) + " bytes without ending its reply";
}

}  // namespace mdl32cli
