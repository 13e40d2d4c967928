// sqmem.cpp - zeroed blocks, huge-page backed when large.
#include "sqmem.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

constexpr size_t kHuge = size_t(2) << 20;

size_t Rounded(size_t bytes) { return (bytes + kHuge - 1) & ~(kHuge - 1); }

}  // namespace

void* sq_zalloc(size_t bytes) {
  if (bytes < kHuge) {
    void* p = std::calloc(1, bytes ? bytes : 1);
    if (!p) throw std::bad_alloc();
    return p;
  }
  // Map one huge page more than needed and trim both ends to alignment.
  size_t size = Rounded(bytes);
  void* raw = mmap(nullptr, size + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  uintptr_t base = reinterpret_cast<uintptr_t>(raw);
  uintptr_t aligned = (base + kHuge - 1) & ~(uintptr_t)(kHuge - 1);
  if (aligned > base) munmap(raw, aligned - base);
  size_t tail = (base + size + kHuge) - (aligned + size);
  if (tail) munmap(reinterpret_cast<void*>(aligned + size), tail);
  void* p = reinterpret_cast<void*>(aligned);
  madvise(p, size, MADV_HUGEPAGE);  // advice only: plain pages work too
  return p;
}

void sq_zfree(void* p, size_t bytes) {
  if (!p) return;
  if (bytes < kHuge)
    std::free(p);
  else
    munmap(p, Rounded(bytes));
}
