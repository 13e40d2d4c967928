// sqmem.h - zeroed blocks for the VM's large hash arrays.
#pragma once

#include <cstddef>

// Large blocks are mapped in huge pages where the system allows: random
// probes into a big table then miss the TLB far less often, and growing
// a table takes a few page faults instead of thousands. Throws
// std::bad_alloc when memory runs out.
void* sq_zalloc(size_t bytes);
void sq_zfree(void* p, size_t bytes);
