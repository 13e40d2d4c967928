// sqmem.cpp - zeroed blocks from the host's allocator, calloc by default.
#include "sqmem.h"

#include <cstdlib>
#include <new>

void* sq_default_alloc(SQUserPointer, void* ptr, size_t, size_t nsize) {
  if (nsize == 0) {
    std::free(ptr);
    return nullptr;
  }
  return std::calloc(1, nsize);
}

void* SQAllocator::Zalloc(size_t bytes) const {
  void* p = func(ud, nullptr, 0, bytes ? bytes : 1);
  if (!p) throw std::bad_alloc();
  return p;
}

void SQAllocator::Zfree(void* p, size_t bytes) const {
  if (p) func(ud, p, bytes ? bytes : 1, 0);
}
