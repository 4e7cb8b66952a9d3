#include "engines/clamd/proof_payloads.h"

#include <array>

namespace mdl32cli {
namespace {

const std::array<uint32_t, 256>& CrcTable() {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  return table;
}

// Deflate's bit order: fields go in from their lowest bit, Huffman codes
// from their highest.
class BitWriter {
 public:
  void Field(uint32_t value, int bits) {
    for (int i = 0; i < bits; ++i) Bit((value >> i) & 1);
  }
  void Code(uint32_t code, int bits) {
    for (int i = bits - 1; i >= 0; --i) Bit((code >> i) & 1);
  }
  std::string Finish() {
    if (used_ > 0) bytes_.push_back(static_cast<char>(current_));
    current_ = 0;
    used_ = 0;
    return std::move(bytes_);
  }

 private:
  void Bit(uint32_t bit) {
    current_ |= bit << used_;
    if (++used_ == 8) {
      bytes_.push_back(static_cast<char>(current_));
      current_ = 0;
      used_ = 0;
    }
  }
  std::string bytes_;
  uint32_t current_ = 0;
  int used_ = 0;
};

// The block of zeros has three literal/length codes and one distance code:
//   length 258 (symbol 285) "0", literal 0 "10", end of block (256) "11",
//   distance 1 (distance symbol 0) "0".
// Their code lengths go in as code-length symbols 1, 2 and 18 (a run of
// zeros), whose own codes are 18 "0", 1 "10", 2 "11".
constexpr int kLiteralCount = 286, kDistanceCount = 1;
// Code-length code lengths in deflate's order 16, 17, 18, 0, 8, 7, 9, 6, 10,
// 5, 11, 4, 12, 3, 13, 2, 14, 1: only 18, 2 and 1 are used.
constexpr int kCodeLengthOrder = 18;
constexpr int kCodeLengthLengths[kCodeLengthOrder] = {0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2};

void ZerosBlockHeader(BitWriter& out) {
  out.Field(0, 1);  // not the last block
  out.Field(2, 2);  // dynamic codes
  out.Field(kLiteralCount - 257, 5);
  out.Field(kDistanceCount - 1, 5);
  out.Field(kCodeLengthOrder - 4, 4);
  for (int length : kCodeLengthLengths) out.Field(static_cast<uint32_t>(length), 3);
  const auto length2 = [&] { out.Code(0b11, 2); };
  const auto length1 = [&] { out.Code(0b10, 2); };
  const auto zeroRun = [&](int count) {  // symbol 18: 11 to 138 zeros
    out.Code(0b0, 1);
    out.Field(static_cast<uint32_t>(count - 11), 7);
  };
  length2();                  // literal 0
  zeroRun(138), zeroRun(117);  // literals 1 to 255
  length2();                  // 256, end of block
  zeroRun(28);                // 257 to 284
  length1();                  // 285, length 258
  length1();                  // distance symbol 0
}

void FixedLiteral(BitWriter& out, unsigned char byte) {
  if (byte < 144) out.Code(0x30u + byte, 8);
  else out.Code(0x190u + (byte - 144u), 9);
}

void PutLE(std::string& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

struct Member {
  std::string_view name;
  uint16_t method;  // 0 stored, 8 deflated
  uint32_t crc;
  uint32_t packedSize, size;
  std::string_view packed;
};

constexpr uint16_t kDosTime = 0, kDosDate = (1 << 5) | 1;  // 1980-01-01 00:00

void PutEntry(std::string& out, uint32_t signature, const Member& m, bool central, uint32_t offset) {
  PutLE(out, signature, 4);
  if (central) PutLE(out, 20, 2);  // made by: version 2.0
  PutLE(out, 20, 2);               // needed to extract: version 2.0
  PutLE(out, 0, 2);                // flags
  PutLE(out, m.method, 2);
  PutLE(out, kDosTime, 2);
  PutLE(out, kDosDate, 2);
  PutLE(out, m.crc, 4);
  PutLE(out, m.packedSize, 4);
  PutLE(out, m.size, 4);
  PutLE(out, static_cast<uint32_t>(m.name.size()), 2);
  PutLE(out, 0, 2);  // extra field
  if (central) {
    PutLE(out, 0, 2);  // comment
    PutLE(out, 0, 2);  // disk
    PutLE(out, 0, 2);  // internal attributes
    PutLE(out, 0, 4);  // external attributes
    PutLE(out, offset, 4);
  }
  out.append(m.name);
}

std::string OneMemberZip(const Member& m) {
  std::string zip;
  PutEntry(zip, 0x04034b50, m, false, 0);
  zip.append(m.packed);
  const uint32_t centralAt = static_cast<uint32_t>(zip.size());
  PutEntry(zip, 0x02014b50, m, true, 0);
  const uint32_t centralSize = static_cast<uint32_t>(zip.size()) - centralAt;
  PutLE(zip, 0x06054b50, 4);
  PutLE(zip, 0, 2);  // this disk
  PutLE(zip, 0, 2);  // the central directory's disk
  PutLE(zip, 1, 2);  // entries here
  PutLE(zip, 1, 2);  // entries in all
  PutLE(zip, centralSize, 4);
  PutLE(zip, centralAt, 4);
  PutLE(zip, 0, 2);  // comment
  return zip;
}

}  // namespace

uint32_t Crc32(std::string_view bytes, uint32_t crc) {
  const auto& table = CrcTable();
  crc = ~crc;
  for (unsigned char b : bytes) crc = table[(crc ^ b) & 0xff] ^ (crc >> 8);
  return ~crc;
}

uint32_t Crc32OfZeros(uint64_t count, uint32_t crc) {
  // A zero bit changes the register linearly, so `count` zero bytes are the
  // matrix of one zero byte to the power `count`, by squaring: 110 MiB of
  // zeros in microseconds instead of a quarter of a second.
  using Matrix = std::array<uint32_t, 32>;  // column i: what bit i of the register becomes
  const auto times = [](const Matrix& m, uint32_t v) {
    uint32_t r = 0;
    for (int i = 0; v != 0; ++i, v >>= 1)
      if (v & 1) r ^= m[static_cast<size_t>(i)];
    return r;
  };
  const auto square = [&](const Matrix& m) {
    Matrix out{};
    for (size_t i = 0; i < 32; ++i) out[i] = times(m, m[i]);
    return out;
  };
  Matrix power{};  // one zero bit
  power[0] = 0xEDB88320u;
  for (size_t i = 1; i < 32; ++i) power[i] = 1u << (i - 1);
  for (int i = 0; i < 3; ++i) power = square(power);  // one zero byte
  crc = ~crc;
  for (; count != 0; count >>= 1, power = square(power))
    if (count & 1) crc = times(power, crc);
  return ~crc;
}

std::string DeflateZerosThen(uint64_t zeros, std::string_view tail) {
  BitWriter out;
  if (zeros > 0) {
    ZerosBlockHeader(out);
    out.Code(0b10, 2);  // the first zero, which the matches then repeat
    uint64_t left = zeros - 1;
    for (; left >= 258; left -= 258) out.Code(0b00, 2);  // length 258, distance 1
    for (; left > 0; --left) out.Code(0b10, 2);
    out.Code(0b11, 2);  // end of block
  }
  out.Field(1, 1);  // the last block
  out.Field(1, 2);  // fixed codes
  for (unsigned char byte : tail) FixedLiteral(out, byte);
  out.Code(0, 7);  // end of block
  return out.Finish();
}

std::string StoredZip(std::string_view name, std::string_view content) {
  const uint32_t size = static_cast<uint32_t>(content.size());
  return OneMemberZip({name, 0, Crc32(content), size, size, content});
}

std::string NestedZips(std::string_view content, int depth) {
  if (depth < 1) return std::string(content);
  // The innermost member is deflated: stored, the content would stand in
  // every level's bytes, and clamd would find it without unpacking anything.
  const std::string packed = DeflateZerosThen(0, content);
  std::string inner = OneMemberZip({"test.txt", 8, Crc32(content), static_cast<uint32_t>(packed.size()),
                                    static_cast<uint32_t>(content.size()), packed});
  for (int level = depth; level >= 2; --level) inner = StoredZip("level" + std::to_string(level) + ".zip", inner);
  return inner;
}

std::string ZerosThenTextZip(std::string_view name, uint64_t zeros, std::string_view tail) {
  const std::string packed = DeflateZerosThen(zeros, tail);
  const uint32_t crc = Crc32(tail, Crc32OfZeros(zeros));
  return OneMemberZip({name, 8, crc, static_cast<uint32_t>(packed.size()),
                       static_cast<uint32_t>(zeros + tail.size()), packed});
}

}  // namespace mdl32cli
