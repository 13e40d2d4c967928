// What this CPU can run, asked once by the kernel dispatch (cpu_dispatch.h).
#pragma once

inline bool cpu_has_avx2() {
#if defined(__x86_64__)
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

// AVX-512 with byte and word lanes, which the 8-bit blends need.
inline bool cpu_has_avx512bw() {
#if defined(__x86_64__)
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
#else
  return false;
#endif
}
