// Memory by size from the pool Buffer uses, for owners that are not Buffers
// (the script VMs): blocks below a huge page from the heap; larger ones
// 2 MiB-aligned for huge pages and populated at once, freed ones kept for the
// next of the same size, so a big hash table pays few page faults and TLB misses.
#pragma once
#include <cstddef>
#include <cstdint>

// Asks block_pool_realloc for a new block that starts zero-filled.
constexpr size_t kZeroedBlock = SIZE_MAX;

// realloc, told the block's old size: a null block makes one of new_size
// bytes (zero-filled when old_size is kZeroedBlock), a new_size of 0 frees
// it; the contents up to the smaller size are kept, other new bytes are not
// zeroed. Null when memory runs out (the old block stays valid), nothing
// logged. The first parameter is unused: the shape of an allocator callback.
void* block_pool_realloc(void* unused, void* block, size_t old_size, size_t new_size);

// The machine's physical memory in bytes; 0 when the system does not say.
uint64_t physical_memory();
