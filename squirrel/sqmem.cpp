// sqmem.cpp - zeroed blocks from the host's allocator, calloc by default.
#include "sqmem.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

constexpr uintptr_t kHugePage = uintptr_t(2) << 20;

}  // namespace

void* sq_default_alloc(SQUserPointer, void* ptr, size_t, size_t nsize) {
  if (nsize == 0) {
    std::free(ptr);
    return nullptr;
  }
  void* p = std::calloc(1, nsize);
  // The whole huge pages inside a large block may come as huge pages: random
  // probes into a big table then miss the TLB far less often. Advice only.
  const uintptr_t start = (reinterpret_cast<uintptr_t>(p) + kHugePage - 1) & ~(kHugePage - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + nsize) & ~(kHugePage - 1);
  if (p && end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
  return p;
}

void* SQAllocator::Zalloc(size_t bytes) const {
  void* p = func(ud, nullptr, 0, bytes ? bytes : 1);
  if (!p) throw std::bad_alloc();
  return p;
}

void SQAllocator::Zfree(void* p, size_t bytes) const {
  if (p) func(ud, p, bytes ? bytes : 1, 0);
}
