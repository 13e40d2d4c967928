// The one CPU dispatch of the kernel families (pixel rows, transitions): the
// widest set this CPU runs, chosen on first use. A family names its sets:
//   struct Family {
//     using Set = ...;
//     static const Set& scalar();
//     // x86-64 only:
//     static const Set& sse2();
//     static const Set& avx2();
//     static Set avx512();  // the AVX2 set with the AVX-512 kernels put in
//   };
#pragma once
#include "graphics/cpu_features.h"

template <class Family>
struct CpuDispatch {
  using Set = typename Family::Set;

  static const Set* sse2() {
#if defined(__x86_64__)
    return &Family::sse2();
#else
    return nullptr;
#endif
  }

  static const Set* avx2() {
#if defined(__x86_64__)
    if (cpu_has_avx2()) return &Family::avx2();
#endif
    return nullptr;
  }

  static const Set* avx512() {
#if defined(__x86_64__)
    if (!cpu_has_avx512bw()) return nullptr;
    static const Set set = Family::avx512();
    return &set;
#else
    return nullptr;
#endif
  }

  static const Set& chosen() {
    static const Set* const set = [] {
      if (const Set* k = avx512()) return k;
      if (const Set* k = avx2()) return k;
      if (const Set* k = sse2()) return k;
      return &Family::scalar();
    }();
    return *set;
  }
};
