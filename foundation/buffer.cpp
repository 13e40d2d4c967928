// Buffer: zeroed 64-byte aligned blocks, large ones mapped and kept for reuse.
#include "foundation/buffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "foundation/block_pool.h"
#include "foundation/error.h"
#include "foundation/memory_account.h"
#include "foundation/process_record.h"

namespace {

// Below this a block comes from the heap: a mapping of its own costs a
// system call to make and a TLB flush to drop, more than the block's use.
constexpr size_t kLargeBlock = 256 * 1024;
constexpr size_t kHugePage = 2 * 1024 * 1024;
// Freed large blocks kept for the next block of the same size (an image of
// the same dimensions): a fresh mapping pays a page fault per 4 KiB, a kept
// one only the clearing. Bounded, so idle memory stays small.
constexpr size_t kKeptBlocks = 4;
constexpr size_t kKeptBytes = 32 * 1024 * 1024;

size_t mapping_length(size_t capacity) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return (capacity + page - 1) / page * page;
}

// No memory is said as "out of memory", as every other allocation says it:
// a script meets it at its place, and a run it ends is a failed one.
[[noreturn]] void allocation_failed(int error) {
  if (error == ENOMEM) throw std::bad_alloc();
  windows_error_at("Buffer::Create", 34, static_cast<uint32_t>(error));
}

// Fresh zero pages, 2 MiB-aligned when large enough for huge pages, so a
// full-screen image takes a couple of faults instead of hundreds. Null, with
// errno set, when there are none.
void* map_block(size_t capacity) {
  const size_t length = mapping_length(capacity);
  const size_t slack = length >= kHugePage ? kHugePage : 0;
  void* raw = mmap(nullptr, length + slack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  auto* start = static_cast<uint8_t*>(raw);
  if (slack) {
    auto* aligned = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(start) + kHugePage - 1) & ~(kHugePage - 1));
    if (aligned != start) munmap(start, static_cast<size_t>(aligned - start));
    const size_t after = static_cast<size_t>(start + length + slack - (aligned + length));
    if (after) munmap(aligned + length, after);
    start = aligned;
    madvise(start, length, MADV_HUGEPAGE);
  }
  // Populated at once: every user fills its block straight away. Older
  // kernels without the advice take the faults as the block is written.
  madvise(start, length, MADV_POPULATE_WRITE);
  return start;
}

}  // namespace

void* KeptBlocks::Take(size_t capacity, bool clear) {
  void* block = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (size_t i = blocks_.size(); i-- > 0;) {
      if (blocks_[i].capacity != capacity) continue;
      block = blocks_[i].data;
      bytes_ -= capacity;
      blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  }
  if (block && clear) std::memset(block, 0, capacity);
  return block;
}

void KeptBlocks::Put(void* data, size_t capacity) {
  std::vector<Kept> dropped;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    blocks_.push_back({data, capacity});
    bytes_ += capacity;
    while (blocks_.size() > kKeptBlocks || bytes_ > kKeptBytes) {
      dropped.push_back(blocks_.front());
      bytes_ -= blocks_.front().capacity;
      blocks_.erase(blocks_.begin());
    }
  }
  for (const Kept& k : dropped) munmap(k.data, mapping_length(k.capacity));
}

namespace {

// A kept block of this capacity (cleared when asked) or fresh zero pages.
void* large_block(size_t capacity, bool zeroed) {
  if (void* block = kept_blocks().Take(capacity, zeroed)) return block;
  return map_block(capacity);
}

// Null, with errno set, when memory runs out.
void* new_block(size_t capacity) {
  if (capacity < kLargeBlock) {
    void* block = std::aligned_alloc(64, capacity);
    if (!block) {
      errno = ENOMEM;
      return nullptr;
    }
    return std::memset(block, 0, capacity);
  }
  return large_block(capacity, true);
}

// Blocks from mapped_from bytes up were mapped; smaller ones are the heap's.
void delete_block(void* block, size_t capacity, size_t mapped_from = kLargeBlock) {
  if (capacity < mapped_from)
    std::free(block);
  else
    kept_blocks().Put(block, capacity);
}

// Below a huge page a block by size comes from the heap: a hash table grows
// through every size, and a mapping for each costs more than the heap's
// reuse of freed blocks.
constexpr size_t kPoolMapped = kHugePage;

size_t pool_capacity(size_t bytes) { return (bytes + 63) & ~size_t{63}; }

void* new_pool_block(size_t bytes, bool zeroed) {
  if (bytes < kPoolMapped) return zeroed ? std::calloc(1, bytes) : std::malloc(bytes);
  return large_block(pool_capacity(bytes), zeroed);
}

void delete_pool_block(void* block, size_t bytes) { delete_block(block, pool_capacity(bytes), kPoolMapped); }

}  // namespace

void* block_pool_realloc(void*, void* block, size_t old_size, size_t new_size) {
  // The script VMs make and free small blocks by the million: those first.
  if (!block) {
    if (new_size - 1 < kPoolMapped - 1) return old_size == kZeroedBlock ? std::calloc(1, new_size) : std::malloc(new_size);
    if (new_size == 0) return nullptr;
    return new_pool_block(new_size, old_size == kZeroedBlock);
  }
  if (new_size == 0) {
    if (old_size < kPoolMapped)
      std::free(block);
    else
      delete_pool_block(block, old_size);
    return nullptr;
  }
  if (old_size < kPoolMapped && new_size < kPoolMapped) return std::realloc(block, new_size);
  if (old_size >= kPoolMapped && pool_capacity(old_size) == pool_capacity(new_size)) return block;
  void* moved = new_pool_block(new_size, false);
  if (!moved) return nullptr;
  std::memcpy(moved, block, old_size < new_size ? old_size : new_size);
  delete_pool_block(block, old_size);
  return moved;
}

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
  MemoryAccount* account = ChargeScope::Current();
  if (account && !account->Charge(static_cast<size_t>(capacity))) throw std::bad_alloc();
  data_ = static_cast<uint8_t*>(new_block(static_cast<size_t>(capacity)));
  if (!data_) {
    const int error = errno;
    if (account) account->Release(static_cast<size_t>(capacity));
    allocation_failed(error);
  }
  account_ = account;
  size_ = size;
  capacity_ = static_cast<int32_t>(capacity);
}

void Buffer::Free() {
  if (data_ && !borrowed_) delete_block(data_, static_cast<size_t>(capacity_));
  if (data_ && account_) account_->Release(static_cast<size_t>(capacity_));
  account_ = nullptr;
  data_ = nullptr;
  size_ = 0;
  capacity_ = 0;
  borrowed_ = false;
}

void Buffer::Borrow(uint8_t* data, int32_t size) {
  Free();
  data_ = data;
  size_ = size;
  capacity_ = size;
  borrowed_ = true;
}

void Buffer::Swap(Buffer& other) {
  if (this == &other) return;
  std::swap(data_, other.data_);
  std::swap(size_, other.size_);
  std::swap(capacity_, other.capacity_);
  std::swap(borrowed_, other.borrowed_);
  std::swap(account_, other.account_);
}

uint64_t physical_memory() {
  const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGE_SIZE);
  return pages > 0 && page > 0 ? uint64_t(pages) * uint64_t(page) : 0;
}
