// The small files that make a clamd server show it detects, built at run
// time around the anti-virus test text: the text alone, the text inside
// archives nested deeper than clamd's MaxRecursion, and the text at the end
// of an archive member larger than clamd's default MaxFileSize, compressed
// so that the member goes over the wire in about a thousandth of its size.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mdl32cli {

// Deeper than clamd's default MaxRecursion (17).
inline constexpr int kProofDepth = 20;
// Larger than clamd's default MaxFileSize (100M).
inline constexpr uint64_t kProofMemberZeros = 110ull << 20;

// The CRC-32 of zip and gzip (reflected 0xEDB88320), continued from `crc`.
uint32_t Crc32(std::string_view bytes, uint32_t crc = 0);
// The CRC-32 continued over `count` zero bytes.
uint32_t Crc32OfZeros(uint64_t count, uint32_t crc = 0);

// A raw deflate stream of `zeros` zero bytes and then `tail`: the zeros as matches of 258 at distance 1
// in a block whose codes take 2 bits a match, the tail in a fixed block.
std::string DeflateZerosThen(uint64_t zeros, std::string_view tail);

// A zip archive of one member `name` holding `content`, stored.
std::string StoredZip(std::string_view name, std::string_view content);
// `content` in `depth` zip archives, one inside the other: deflated in the
// innermost, so that it shows only to whoever unpacks all of them.
std::string NestedZips(std::string_view content, int depth);
// A zip archive of one deflated member: `zeros` zero bytes, then `tail`.
// Sizes stay in 32 bits (no zip64): `zeros` plus the tail under 4 GiB.
std::string ZerosThenTextZip(std::string_view name, uint64_t zeros, std::string_view tail);

}  // namespace mdl32cli
