// What the fuzz targets share to cut an input into pieces that a run can
// repeat: a hash of the input seeds a small generator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace fuzz {

inline uint64_t Hash(std::string_view bytes) {  // FNV-1a
  uint64_t h = 14695981039346656037ull;
  for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
  return h;
}

inline uint64_t Hash(const uint8_t* data, size_t size) {
  return Hash(std::string_view(reinterpret_cast<const char*>(data), size));
}

struct Rng {  // xorshift64*, seeded from the input so a run can be repeated
  uint64_t s;
  uint64_t Next() {
    s ^= s >> 12;
    s ^= s << 25;
    s ^= s >> 27;
    return s * 2685821657736338717ull;
  }
};

}  // namespace fuzz
