// Zero-filled blocks from the pool Buffer uses (huge pages when large, freed
// large blocks kept for reuse), for owners that are not Buffers: the script
// VM's hash arrays.
#pragma once
#include <cstddef>

// Null when memory runs out; nothing is logged.
void* allocate_zeroed_block(size_t bytes);
// Takes the size the block was asked for.
void free_zeroed_block(void* block, size_t bytes);
