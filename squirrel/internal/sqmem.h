// sqmem.h - the host's allocator for the VM's large zeroed blocks.
#pragma once

#include <cstddef>

#include "squirrel.h"

// The hash arrays of tables and of the string table come from the function
// the host passed to sq_openwithalloc (calloc and free by default). A host
// may map large blocks in huge pages: random probes into a big table then
// miss the TLB far less often.
struct SQAllocator {
  SQALLOCFUNC func;
  SQUserPointer ud;
  // Throws std::bad_alloc when the host has no memory.
  void* Zalloc(size_t bytes) const;
  void Zfree(void* p, size_t bytes) const;
};

void* sq_default_alloc(SQUserPointer ud, void* ptr, size_t osize, size_t nsize);
