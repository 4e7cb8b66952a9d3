#include <gtest/gtest.h>

#include "mdl32cli/engines/clamd/clamd_protocol.h"

namespace mdl32cli {
namespace {

// The commands themselves are tested by what a fake clamd receives
// (tests/tools/clamd_engine_test.cpp).
TEST(ClamdProtocol, ChunkLengthIsFourBytesBigEndian) {
  char out[4];
  PutChunkLength(0x01020304u, out);
  EXPECT_EQ(std::string(out, 4), std::string("\x01\x02\x03\x04", 4));
  PutChunkLength(static_cast<uint32_t>(kMaxChunkSize), out);
  EXPECT_EQ(std::string(out, 4), std::string("\x00\x01\x00\x00", 4));
  PutChunkLength(0, out);
  EXPECT_EQ(std::string(out, 4), std::string(4, '\0'));
}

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
    EXPECT_EQ(reply.text, c.text) << c.reply;
  }
}

}  // namespace
}  // namespace mdl32cli
