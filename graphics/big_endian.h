// Big-endian fields of the PSD and MNG files, from memory or from a stream.
// A stream read that comes back short raises the caller's message: a cut file
// is refused rather than read as whatever the buffer held.
#pragma once
#include <cstdint>

#include "foundation/error.h"
#include "foundation/stream.h"

inline uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
inline uint32_t be32(const uint8_t* p) { return uint32_t{p[0]} << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

inline void read_exact(stream_in& in, void* dst, int32_t count, const char* short_message) {
  if (in.read(dst, count) != count) fatal_error("%s", short_message);
}

inline uint8_t read_be8(stream_in& in, const char* short_message) {
  uint8_t v;
  read_exact(in, &v, 1, short_message);
  return v;
}

inline uint16_t read_be16(stream_in& in, const char* short_message) {
  uint8_t p[2];
  read_exact(in, p, 2, short_message);
  return be16(p);
}

inline uint32_t read_be32(stream_in& in, const char* short_message) {
  uint8_t p[4];
  read_exact(in, p, 4, short_message);
  return be32(p);
}
