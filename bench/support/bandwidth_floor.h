// Bandwidth floors for the pixel kernels: passes that read and write the same
// bytes as a kernel, with next to no arithmetic, at the widest vector width
// the CPU offers (as memcpy does). A kernel's time over its floor's is what
// the kernel costs beyond moving its bytes.
#pragma once
#include <cstddef>
#include <cstdint>

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define TAVI_FLOOR_CLONES __attribute__((target_clones("avx2", "default"), noinline))
#else
#define TAVI_FLOOR_CLONES __attribute__((noinline))
#endif

namespace floor_pass {

// Reads dst and src, writes dst: alpha over.
[[maybe_unused]] TAVI_FLOOR_CLONES static void read2_write1(uint8_t* __restrict dst, const uint8_t* __restrict src, size_t bytes) {
  auto* d = reinterpret_cast<uint64_t*>(dst);
  const auto* s = reinterpret_cast<const uint64_t*>(src);
  for (size_t i = 0; i < bytes / 8; ++i) d[i] ^= s[i];
}

// Reads three arrays, writes a fourth: the mask wipes.
[[maybe_unused]] TAVI_FLOOR_CLONES static void read3_write1(uint8_t* __restrict dst, const uint8_t* __restrict a,
                                           const uint8_t* __restrict b, const uint8_t* __restrict c, size_t bytes) {
  auto* d = reinterpret_cast<uint64_t*>(dst);
  const auto *x = reinterpret_cast<const uint64_t*>(a), *y = reinterpret_cast<const uint64_t*>(b),
             *z = reinterpret_cast<const uint64_t*>(c);
  for (size_t i = 0; i < bytes / 8; ++i) d[i] = x[i] ^ y[i] ^ z[i];
}

}  // namespace floor_pass
