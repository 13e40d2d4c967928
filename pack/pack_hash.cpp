// Name hashes, block checks and descrambling of pack archives (see pack_hash.h).
#include "pack/pack_hash.h"

#include <bit>
#include <cstring>

#include "foundation/little_endian.h"

using namespace pack_constants;

uint32_t pack_name_hash(uint32_t h, const char* text) {
  // Each byte passes through the fold table before the multiply, so bytes of one class hash alike.
  // h seeds the chain, and callers pass the key check.
  for (; *text; ++text) h = (h ^ fold[static_cast<uint8_t>(*text)]) * name_hash_multiplier;
  return h;
}

uint32_t pack_mix(uint32_t key_check, uint32_t length) {
  uint32_t v = (key_check ^ length) + mix_k1;
  v = (v ^ length) + mix_k2;
  // The rotation comes from the top five bits after two rounds, so it is 0 to 31 and std::rotl
  // never gets a full-width shift.
  const int r = static_cast<int>(v >> 27);
  v = (v ^ length) + mix_k3;
  v = (v ^ length) + mix_k4;
  return std::rotl(v, r);
}

uint64_t pack_seed(uint32_t a) {
  const uint32_t u = (a + mix_k1) ^ a;
  const uint32_t v = (a + mix_k2) ^ u;
  const uint32_t w = (u + mix_k3) ^ v;
  const uint32_t z = (v + mix_k4) ^ w;
  return (static_cast<uint64_t>(z) << 32) | w;
}

uint64_t pack_add_words(uint64_t a, uint64_t b) {
  // Add the low 15 bits of each word, then put the top bits back without a carry.
  constexpr uint64_t top = 0x8000800080008000ull;
  return ((a & ~top) + (b & ~top)) ^ ((a ^ b) & top);
}

void pack_descramble(uint8_t* out, const uint8_t* in, uint32_t length, uint64_t& state) {
  uint64_t s = state;
  const uint32_t whole = length & ~7u;
  for (uint32_t i = 0; i < whole; i += 8) {
    const uint64_t unit = load_le64(in + i) ^ s;
    store_le64(out + i, unit);
    // The next key adds the descrambled unit, so each unit depends on all units before it. Each
    // unit is loaded before it is stored, so out may equal in.
    s = pack_add_words(s, unit);
  }
  if (const uint32_t tail = length - whole) {
    uint8_t pad[8] = {};
    std::memcpy(pad, in + whole, tail);
    const uint64_t unit = load_le64(pad) ^ s;
    store_le64(pad, unit);
    std::memcpy(out + whole, pad, tail);
    s = pack_add_words(s, unit);
  }
  state = s;
}
