// sqmem.cpp - blocks from the host's allocator; the C library's by default.
#include "sqmem.h"

#include <sys/mman.h>

#include <cstdlib>

// nsize 0 frees; a null ptr with osize SQ_ALLOC_ZEROED gets zeroed memory; otherwise realloc,
// which also allocates when ptr is null.
void* sq_default_alloc(SQUserPointer, void* ptr, size_t osize, size_t nsize) {
  if (nsize == 0) {
    std::free(ptr);
    return nullptr;
  }
  if (!ptr && osize == SQ_ALLOC_ZEROED) return std::calloc(1, nsize);
  return std::realloc(ptr, nsize);
}

void* SQAllocator::Zalloc(size_t bytes) const {
  // Size 0 becomes 1, because nsize 0 would mean free.
  bytes = bytes ? bytes : 1;
  // The budget is charged before the call; Refused gives it back and throws.
  Take(bytes);
  void* p = func(ud, nullptr, SQ_ALLOC_ZEROED, bytes);
  if (!p) Refused(bytes);
  return p;
}

void* SQAllocator::Realloc(void* p, size_t oldbytes, size_t bytes) const {
  if (!p) return Alloc(bytes);
  oldbytes = oldbytes ? oldbytes : 1;
  bytes = bytes ? bytes : 1;
  // Only growth is charged up front; shrinking credits left after success.
  if (bytes > oldbytes) Take(bytes - oldbytes);
  void* q = func(ud, p, oldbytes, bytes);
  if (!q) {
    if (bytes > oldbytes) Refused(bytes - oldbytes);
    throw std::bad_alloc();
  }
  if (bytes < oldbytes) left += (int64_t)(oldbytes - bytes);
  return q;
}

void SQAllocator::Refused(size_t bytes) const {
  left += (int64_t)bytes;
  throw std::bad_alloc();
}

void* sq_map_reserve(size_t bytes) {
  // MAP_NORESERVE maps address space without reserving swap; failure returns null.
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

void sq_unmap_reserve(void* p, size_t bytes) {
  if (p) munmap(p, bytes);
}
