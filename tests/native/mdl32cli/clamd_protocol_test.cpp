/*
 * Checks the parts of the clamd protocol that need no socket: the length prefix of a chunk, the
 * gathering of a reply from pieces, and the verdict read from its text. Replies are plain strings
 * in tables, so a new case is one more row. Together they hold the rule that a cut, overlong or
 * unfamiliar answer never counts as clean.
 */
#include <gtest/gtest.h>

#include "engines/clamd/clamd_protocol.h"

namespace mdl32cli {
namespace {

// The commands themselves are tested by what a fake clamd receives
// (tests/tools/clamd_engine_test.cpp).
TEST(ClamdProtocol, ChunkLengthIsFourBytesBigEndian) {
  char out[4];
  // Four different bytes, so that any wrong order shows.
  PutChunkLength(0x01020304u, out);
  EXPECT_EQ(std::string(out, 4), std::string("\x01\x02\x03\x04", 4));
  PutChunkLength(static_cast<uint32_t>(kMaxChunkSize), out);
  // Pins kMaxChunkSize to 65536. The explicit length is needed because a string built from the
  // literal alone would end at its first NUL.
  EXPECT_EQ(std::string(out, 4), std::string("\x00\x01\x00\x00", 4));
  // The zero length is the mark that ends a stream.
  PutChunkLength(0, out);
  EXPECT_EQ(std::string(out, 4), std::string(4, '\0'));
}

// However the reply is cut into pieces, it ends at its first NUL, and a reply
// without an end within the limit is too long, not more to wait for.
TEST(ClamdProtocol, ReplyEndsAtItsFirstNulWithinTheLimit) {
  using State = ReplyReader::State;
  // As long as the limit given to the readers below. The NUL does not count towards it: 16 bytes
  // and a NUL are whole, 17 and a NUL are too long.
  const std::string atLimit = std::string(16, 'x');
  const struct {
    const char* name;
    std::string bytes;
    State state;
    std::string reply;
  } cases[] = {
      {"whole", std::string("stream: OK\0", 11), State::kWhole, "stream: OK"},
      {"bytes after the NUL", std::string("stream: OK\0stream: X FOUND\0", 28), State::kWhole, "stream: OK"},
      {"empty reply", std::string("\0", 1), State::kWhole, ""},
      {"no NUL yet", "stream: OK", State::kMore, ""},
      {"nothing yet", "", State::kMore, ""},
      {"exactly the limit", atLimit + std::string("\0", 1), State::kWhole, atLimit},
      {"one past the limit, ended", atLimit + std::string("y\0", 2), State::kTooLong, ""},
      {"far past the limit", std::string(100, 'x'), State::kTooLong, ""},
  };
  for (const auto& c : cases) {
    // Pieces of 1 bring the NUL on its own and go on feeding after the end, which must not change
    // the result; pieces of 3 cut inside words; 1000 brings everything at once.
    for (size_t pieceSize : {size_t{1}, size_t{3}, size_t{1000}}) {
      ReplyReader reader(16);
      // For the empty case Feed is never called, so this also checks the state a reader starts in.
      for (size_t at = 0; at < c.bytes.size(); at += pieceSize) reader.Feed(std::string_view(c.bytes).substr(at, pieceSize));
      EXPECT_EQ(reader.state(), c.state) << c.name << ", pieces of " << pieceSize;
      if (c.state == State::kWhole) {
        EXPECT_EQ(reader.reply(), c.reply) << c.name;
      }
      if (c.state == State::kTooLong) {
        // 17 is the limit and one byte more, however much was fed.
        EXPECT_LE(reader.reply().size(), 17u) << c.name;  // memory stays bounded
      }
    }
  }
  ReplyReader reader(16);
  reader.Feed(std::string(40, 'x'));
  // received() counts all 40 bytes, though the reader keeps far fewer, so the message tells the
  // true amount.
  EXPECT_EQ(TooLongReplyText(reader.received()), "it answered 40 bytes without ending its reply");
}

// A FOUND reply yields the name between "stream: " and " FOUND", and an empty name is malformed.
// The names for an exceeded limit or an encrypted file are incomplete, not found: they say the
// content was not fully looked at. One trailing blank or a lower-case "ok" is enough to lose the
// clean verdict.
TEST(ClamdProtocol, OnlyAnExactOkIsClean) {
  using Kind = ClamdReply::Kind;
  const struct {
    const char* reply;
    Kind kind;
    const char* text;
  } cases[] = {
      {"stream: OK", Kind::kClean, "stream: OK"},
      {"stream: Eicar-Signature FOUND", Kind::kFound, "Eicar-Signature"},
      {"stream: Win.Test.EICAR_HDB-1(44d88612fea8a8f36de82e1278abb02f:68) FOUND", Kind::kFound,
       "Win.Test.EICAR_HDB-1(44d88612fea8a8f36de82e1278abb02f:68)"},
      {"stream: Heuristics.Limits.Exceeded.MaxFileSize FOUND", Kind::kIncomplete,
       "Heuristics.Limits.Exceeded.MaxFileSize"},
      {"stream: Heuristics.Encrypted.Zip FOUND", Kind::kIncomplete, "Heuristics.Encrypted.Zip"},
      {"stream: Heuristics.Encrypted.PDF FOUND", Kind::kIncomplete, "Heuristics.Encrypted.PDF"},
      {"INSTREAM size limit exceeded. ERROR", Kind::kError, "INSTREAM size limit exceeded. ERROR"},
      {"stream: Can't allocate memory ERROR", Kind::kError, "stream: Can't allocate memory ERROR"},
      {"stream: OK ", Kind::kMalformed, "stream: OK "},
      {"stream: ok", Kind::kMalformed, "stream: ok"},
      {"OK", Kind::kMalformed, "OK"},
      {"stream:  FOUND", Kind::kMalformed, "stream:  FOUND"},
      {"stream: FOUND", Kind::kMalformed, "stream: FOUND"},
      {"UNKNOWN COMMAND", Kind::kMalformed, "UNKNOWN COMMAND"},
      {"", Kind::kMalformed, ""},
      {"PONG", Kind::kMalformed, "PONG"},
  };
  for (const auto& c : cases) {
    const ClamdReply reply = ClassifyReply(c.reply);
    EXPECT_EQ(reply.kind, c.kind) << c.reply;
    // Apart from the two kinds that carry a name, the text is the reply unchanged, so a message
    // can quote what the server really said.
    EXPECT_EQ(reply.text, c.text) << c.reply;
  }
}

}  // namespace
}  // namespace mdl32cli
