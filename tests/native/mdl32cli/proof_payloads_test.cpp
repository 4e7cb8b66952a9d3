// The detection proofs' archives, read back by zlib and by a small zip
// reader here: what clamd unpacks must be exactly the test text.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>

#include "engines/builtin/test_file.h"
#include "engines/clamd/proof_payloads.h"

namespace mdl32cli {
namespace {

uint32_t LE(const std::string& bytes, size_t at, int size) {
  uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes.at(at + i));
  return value;
}

// The one member of a zip archive as its local header and central directory
// describe it; both must agree, and the end record must point at the directory.
struct ZipMember {
  std::string name;
  uint32_t method = 0, crc = 0, size = 0;
  std::string packed;
};
ZipMember ReadOneMemberZip(const std::string& zip) {
  ZipMember m;
  EXPECT_GE(zip.size(), 30u + 46u + 22u);
  if (zip.size() < 30u + 46u + 22u) return m;
  EXPECT_EQ(LE(zip, 0, 4), 0x04034b50u);
  m.method = LE(zip, 8, 2);
  m.crc = LE(zip, 14, 4);
  const uint32_t packedSize = LE(zip, 18, 4);
  m.size = LE(zip, 22, 4);
  const uint32_t nameSize = LE(zip, 26, 2);
  m.name = zip.substr(30, nameSize);
  m.packed = zip.substr(30 + nameSize + LE(zip, 28, 2), packedSize);

  const size_t end = zip.size() - 22;
  EXPECT_EQ(LE(zip, end, 4), 0x06054b50u);
  EXPECT_EQ(LE(zip, end + 10, 2), 1u);
  const uint32_t central = LE(zip, end + 16, 4);
  EXPECT_EQ(central + LE(zip, end + 12, 4), end);
  EXPECT_EQ(LE(zip, central, 4), 0x02014b50u);
  EXPECT_EQ(LE(zip, central + 10, 2), m.method);
  EXPECT_EQ(LE(zip, central + 16, 4), m.crc);
  EXPECT_EQ(LE(zip, central + 20, 4), packedSize);
  EXPECT_EQ(LE(zip, central + 24, 4), m.size);
  EXPECT_EQ(zip.substr(central + 46, LE(zip, central + 28, 2)), m.name);
  EXPECT_EQ(LE(zip, central + 42, 4), 0u);  // the member's offset
  return m;
}

// zlib's raw inflate of a whole stream, which must end where the bytes end.
bool Inflate(const std::string& packed, std::string& out) {
  z_stream z = {};
  if (inflateInit2(&z, -15) != Z_OK) return false;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  z.avail_in = static_cast<uInt>(packed.size());
  int status = Z_OK;
  char buffer[1 << 16];
  while (status == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    status = inflate(&z, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - z.avail_out);
  }
  const bool whole = status == Z_STREAM_END && z.avail_in == 0;
  inflateEnd(&z);
  return whole;
}

TEST(ProofPayloads, CrcIsZipsAndContinues) {
  EXPECT_EQ(Crc32("123456789"), 0xCBF43926u);
  EXPECT_EQ(Crc32(""), 0u);
  EXPECT_EQ(Crc32("6789", Crc32("12345")), 0xCBF43926u);
  for (uint64_t count : {0ull, 1ull, 7ull, 1000ull, 70001ull})
    EXPECT_EQ(Crc32OfZeros(count, Crc32("ab")), Crc32("ab" + std::string(count, '\0'))) << count;
}

// Around each boundary of the matches of 258, with tails of low and high bytes.
TEST(ProofPayloads, DeflateStreamInflatesToZerosThenTail) {
  const std::string high = "\x90\xff\x01 end";
  const struct {
    uint64_t zeros;
    std::string tail;
  } cases[] = {{0, "abc"}, {0, ""}, {1, ""}, {2, "x"}, {258, "x"}, {259, high}, {260, "y"}, {517, high},
               {100000, TestFileText()}};
  for (const auto& c : cases) {
    std::string out;
    ASSERT_TRUE(Inflate(DeflateZerosThen(c.zeros, c.tail), out)) << c.zeros;
    EXPECT_EQ(out, std::string(c.zeros, '\0') + c.tail) << c.zeros;
  }
}

TEST(ProofPayloads, NestedZipsUnwrapToTheTextAtTheGivenDepth) {
  const std::string text = TestFileText();
  std::string level = NestedZips(text, kProofDepth);
  EXPECT_EQ(level.find(text), std::string::npos) << "the text shows without unpacking";
  for (int depth = 1; depth < kProofDepth; ++depth) {
    const ZipMember m = ReadOneMemberZip(level);
    ASSERT_EQ(m.method, 0u) << depth;
    ASSERT_EQ(m.size, m.packed.size()) << depth;
    ASSERT_EQ(m.crc, Crc32(m.packed)) << depth;
    EXPECT_EQ(m.name, "level" + std::to_string(depth + 1) + ".zip");
    level = m.packed;
  }
  const ZipMember innermost = ReadOneMemberZip(level);
  EXPECT_EQ(innermost.method, 8u);
  EXPECT_EQ(innermost.name, "test.txt");
  std::string out;
  ASSERT_TRUE(Inflate(innermost.packed, out));
  EXPECT_EQ(out, text);
  EXPECT_EQ(innermost.size, text.size());
  EXPECT_EQ(innermost.crc, Crc32(text));
}

// The member is over clamd's default MaxFileSize and goes over the wire in
// about a thousandth of that.
TEST(ProofPayloads, OversizedMemberIsWholeAndSmall) {
  const std::string text = TestFileText();
  const std::string zip = ZerosThenTextZip("zeros.txt", kProofMemberZeros, text);
  EXPECT_LT(zip.size(), kProofMemberZeros / 900);
  const ZipMember m = ReadOneMemberZip(zip);
  EXPECT_EQ(m.method, 8u);
  EXPECT_EQ(m.name, "zeros.txt");
  EXPECT_EQ(m.size, kProofMemberZeros + text.size());
  EXPECT_GT(m.size, 100u << 20);
  std::string out;
  ASSERT_TRUE(Inflate(m.packed, out));
  ASSERT_EQ(out.size(), m.size);
  EXPECT_EQ(out.substr(out.size() - text.size()), text);
  EXPECT_EQ(out.find_first_not_of('\0'), kProofMemberZeros);
  EXPECT_EQ(Crc32(out), m.crc);
}

}  // namespace
}  // namespace mdl32cli
