// sqmem.h - zeroed blocks for the VM's large hash arrays.
#pragma once

#include <cstddef>
#include <vector>

// Large blocks are mapped in huge pages where the system allows: random
// probes into a big table then miss the TLB far less often, and growing
// a table takes a few page faults instead of thousands. Throws
// std::bad_alloc when memory runs out.
void* sq_zalloc(size_t bytes);
void sq_zfree(void* p, size_t bytes);

// Blocks for short strings, by size in steps of 16 bytes: a freed block goes
// back on the list of its size, so strings that come and go cost no call
// into malloc and stay close together. Memory returns to the system when
// the pool is destroyed. Sanitizer builds use plain new and delete, so
// string lifetimes stay checked.
class SQSmallPool {
 public:
  static const bool kPooledByDefault;
  explicit SQSmallPool(bool pooled = kPooledByDefault) : _pooled(pooled) {}
  SQSmallPool(const SQSmallPool&) = delete;
  SQSmallPool& operator=(const SQSmallPool&) = delete;
  ~SQSmallPool();
  void* Alloc(size_t bytes);
  void Free(void* p, size_t bytes);

 private:
  static constexpr size_t kStep = 16, kMax = 256, kChunk = 64 * 1024;
  struct Block {
    Block* next;
  };
  bool _pooled;
  Block* _free[kMax / kStep + 1] = {};
  std::vector<void*> _chunks;
  char* _cur = nullptr;
  char* _end = nullptr;
};
