// sqmem.cpp - blocks from the host's allocator; the C library's by default.
#include "sqmem.h"

#include <sys/mman.h>

#include <cstdlib>

void* sq_default_alloc(SQUserPointer, void* ptr, size_t osize, size_t nsize) {
  if (nsize == 0) {
    std::free(ptr);
    return nullptr;
  }
  if (!ptr && osize == SQ_ALLOC_ZEROED) return std::calloc(1, nsize);
  return std::realloc(ptr, nsize);
}

void* SQAllocator::Zalloc(size_t bytes) const {
  void* p = func(ud, nullptr, SQ_ALLOC_ZEROED, bytes ? bytes : 1);
  if (!p) throw std::bad_alloc();
  return p;
}

void* SQAllocator::Realloc(void* p, size_t oldbytes, size_t bytes) const {
  void* q = func(ud, p, p ? oldbytes : 0, bytes ? bytes : 1);
  if (!q) throw std::bad_alloc();
  return q;
}

void* sq_map_reserve(size_t bytes) {
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

void sq_unmap_reserve(void* p, size_t bytes) {
  if (p) munmap(p, bytes);
}
