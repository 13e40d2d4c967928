#include "foundation/buffer.h"

#include <sys/mman.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "foundation/error.h"

namespace {
// Blocks up to this size come from the heap: a mapping of its own costs a
// system call each way and a TLB flush, which small pictures (glyphs) pay
// hundreds of times per page of text.
constexpr int64_t kSmallBlock = 64 * 1024;
}  // namespace

Buffer::Buffer(int32_t size) {
  if (size != 0) Create(size);
}

Buffer::~Buffer() { Free(); }

void Buffer::Create(int32_t size) {
  Free();
  if (size == 0) return;
  // In 64 bits, so a size near 2 GiB cannot wrap into a small block.
  int64_t capacity = (int64_t{size} + 63) & ~int64_t{63};
  if (size < 0 || capacity > INT32_MAX) windows_error_at("Buffer::Create", 34, EINVAL);
  // Populated at once: every user fills its block straight away, and one
  // populating call costs half of taking each page's first fault in turn.
  if (capacity <= kSmallBlock) {
    void* small = std::aligned_alloc(64, static_cast<size_t>(capacity));
    if (!small) windows_error_at("Buffer::Create", 34, ENOMEM);
    std::memset(small, 0, static_cast<size_t>(capacity));
    data_ = static_cast<uint8_t*>(small);
    size_ = size;
    capacity_ = static_cast<int32_t>(capacity);
    return;
  }
  void* block = mmap(nullptr, static_cast<size_t>(capacity), PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
  if (block == MAP_FAILED) windows_error_at("Buffer::Create", 34, static_cast<uint32_t>(errno));
  data_ = static_cast<uint8_t*>(block);
  size_ = size;
  capacity_ = static_cast<int32_t>(capacity);
}

void Buffer::Free() {
  if (data_ && capacity_ <= kSmallBlock) std::free(data_);
  else if (data_) munmap(data_, static_cast<size_t>(capacity_));
  data_ = nullptr;
  size_ = 0;
  capacity_ = 0;
}

void Buffer::Swap(Buffer& other) {
  if (this == &other) return;
  std::swap(data_, other.data_);
  std::swap(size_, other.size_);
  std::swap(capacity_, other.capacity_);
}
