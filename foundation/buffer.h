// A zero-filled block, 64-byte aligned, with a size and a capacity (the size
// rounded up to 64 bytes); users may touch bytes up to the capacity. Large
// blocks come from a few kept ones of the same capacity when there are any.
#pragma once
#include <cstdint>

#include "foundation/protect.h"

class MemoryAccount;

class Buffer : copy_protect____::protect {
public:
  explicit Buffer(int32_t size = 0);
  virtual ~Buffer();

  // Discards the old block. A negative size, or one whose capacity does not
  // fit, raises "Buffer::Create" and leaves the buffer empty; no memory, or
  // no room in the thread's charge scope (memory_account.h), raises
  // std::bad_alloc.
  void Create(int32_t size);
  void Free();
  void Swap(Buffer& other);
  // Points at memory the buffer does not own (a window's own pixels), whole
  // 64-byte blocks of it; Free only forgets it. Its owner keeps it alive.
  void Borrow(uint8_t* data, int32_t size);
  bool Borrowed() const { return borrowed_; }

  uint8_t* Data() { return data_; }
  const uint8_t* Data() const { return data_; }
  int32_t Size() const { return size_; }
  int32_t Capacity() const { return capacity_; }

private:
  uint8_t* data_ = nullptr;
  int32_t size_ = 0;
  int32_t capacity_ = 0;
  bool borrowed_ = false;
  MemoryAccount* account_ = nullptr;  // what the block was charged to
};
