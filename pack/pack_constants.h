// The constants that decide which archives this build reads. Archives are
// built with exactly these values (the tests' archive writer includes this
// header as well); change one and every archive made before stops opening.
#pragma once
#include <array>
#include <cstdint>

namespace pack_constants {

// Multipliers of the key hash and of the name hash (odd, so no bit is lost).
inline constexpr uint32_t key_hash_multiplier = 0x2545F491u;
inline constexpr uint32_t name_hash_multiplier = 0x9E3779B1u;

// K1 to K4 of the block check word and of the descrambling seed.
inline constexpr uint32_t mix_k1 = 0x6A09E667u;
inline constexpr uint32_t mix_k2 = 0xBB67AE85u;
inline constexpr uint32_t mix_k3 = 0x3C6EF372u;
inline constexpr uint32_t mix_k4 = 0xA54FF53Au;

// One member stands for every byte of its class: control bytes, the two
// slashes, the two cases of an ASCII letter and the pairs 0xBE/0xC0 and
// 0xBF/0xC1 hash alike.
constexpr uint8_t fold_class_member(uint8_t b) {
  if (b < 0x20 || b == 0x7F) return 0x00;
  if (b == 0x5C) return 0x2F;
  if (b >= 0x61 && b <= 0x7A) return static_cast<uint8_t>(b - 0x20);
  if (b == 0xC0) return 0xBE;
  if (b == 0xC1) return 0xBF;
  return b;
}

// The class members pass through a fixed permutation of the byte values, so
// classes keep pairwise different table values.
constexpr std::array<uint8_t, 256> make_fold_table() {
  std::array<uint8_t, 256> table{};
  for (int b = 0; b < 256; ++b)
    table[b] = static_cast<uint8_t>(fold_class_member(static_cast<uint8_t>(b)) * 167u + 0x5Bu);
  return table;
}

inline constexpr std::array<uint8_t, 256> fold = make_fold_table();

}  // namespace pack_constants
