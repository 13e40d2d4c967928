// Little-endian integers in memory: every stored format of the engine
// (archives, bitmaps, save data, byte code) keeps its numbers in this order.
// One memcpy each, so the compiler makes a single load or store of them.
#pragma once
#include <bit>
#include <cstdint>
#include <cstring>

namespace little_endian_detail {

template <typename T>
T from_le(T v) {
  if constexpr (std::endian::native == std::endian::little) return v;
  T r = 0;
  for (size_t i = 0; i < sizeof(T); ++i) r = static_cast<T>(r << 8 | ((v >> (8 * i)) & 0xFF));
  return r;
}

template <typename T>
T load(const void* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return from_le(v);
}

template <typename T>
void store(void* p, T v) {
  v = from_le(v);  // the swap is its own inverse
  std::memcpy(p, &v, sizeof v);
}

}  // namespace little_endian_detail

inline uint16_t load_le16(const void* p) { return little_endian_detail::load<uint16_t>(p); }
inline uint32_t load_le32(const void* p) { return little_endian_detail::load<uint32_t>(p); }
inline uint64_t load_le64(const void* p) { return little_endian_detail::load<uint64_t>(p); }
inline void store_le16(void* p, uint16_t v) { little_endian_detail::store(p, v); }
inline void store_le32(void* p, uint32_t v) { little_endian_detail::store(p, v); }
inline void store_le64(void* p, uint64_t v) { little_endian_detail::store(p, v); }
