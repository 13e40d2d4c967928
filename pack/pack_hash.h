// Hashing, block check and descrambling of pack archives.
#pragma once
#include <cstdint>

#include "pack/pack_constants.h"

// The magic that starts every archive (eight bytes, no terminator).
inline constexpr char pack_magic[8] = {'L', 'I', 'R', 'A', 'P', 'A', 'C', 'K'};

// h := h * multiplier + byte over the unsigned bytes of text, wrapping.
constexpr uint32_t pack_key_hash(uint32_t h, const char* text);
// h := (h ^ fold[byte]) * multiplier; case and slash direction do not matter.
uint32_t pack_name_hash(uint32_t h, const char* text);
// The check word of a block of payload length L under an archive's key check.
uint32_t pack_mix(uint32_t key_check, uint32_t length);
// The descrambling state that a block's check word starts from.
uint64_t pack_seed(uint32_t check_word);
// Descrambles length bytes from in to out in 8-byte units and leaves the
// advanced state behind. A last partial unit is taken as if zero-padded and
// writes only its own bytes, so neither side is touched past length.
void pack_descramble(uint8_t* out, const uint8_t* in, uint32_t length, uint64_t& state);
// Adds two 64-bit values as four independent 16-bit words.
uint64_t pack_add_words(uint64_t a, uint64_t b);

constexpr uint32_t pack_key_hash(uint32_t h, const char* text) {
  for (; *text; ++text)
    h = h * pack_constants::key_hash_multiplier + static_cast<uint8_t>(*text);
  return h;
}

// The hash of the magic; an archive's key check is the key hash of the key
// continued from it. Computed at compile time, so nothing has to run first.
inline constexpr uint32_t pack_magic_hash = pack_key_hash(0, "LIRAPACK");

// The key check that archives built for key carry.
constexpr uint32_t pack_key_check(const char* key) { return pack_key_hash(pack_magic_hash, key); }

// The key the game's archives are built for: a build setting (TAVI_PACK_KEY).
const char* pack_game_key();
