// sqmem.h - the VM's memory: every block comes from the allocator the host
// passed when it opened the VM, and goes back to that one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

#include "squirrel.h"

struct SQAllocator {
  SQALLOCFUNC func;
  SQUserPointer ud;
  // Bytes the VM may still take under its bound (sq_setmemorylimit), less
  // what its blocks hold: a test and a subtraction per block, so a
  // runaway script meets its bound as it would meet the host's refusal.
  mutable int64_t left = kUnbounded;
  static constexpr int64_t kUnbounded = int64_t(1) << 62;
  // Throw std::bad_alloc when the bound or the host has no memory; Realloc
  // then leaves the old block as it was.
  void* Alloc(size_t bytes) const {
    bytes = bytes ? bytes : 1;
    Take(bytes);
    void* p = func(ud, nullptr, 0, bytes);
    if (!p) Refused(bytes);
    return p;
  }
  void* Zalloc(size_t bytes) const;
  void* Realloc(void* p, size_t oldbytes, size_t bytes) const;
  void Free(void* p, size_t bytes) const {
    if (!p) return;
    bytes = bytes ? bytes : 1;
    func(ud, p, bytes, 0);
    left += (int64_t)bytes;
  }
  void Take(size_t bytes) const {
    if (left < (int64_t)bytes || bytes > (size_t)kUnbounded) throw std::bad_alloc();
    left -= (int64_t)bytes;
  }
  [[noreturn]] void Refused(size_t bytes) const;
};

void* sq_default_alloc(SQUserPointer ud, void* ptr, size_t osize, size_t nsize);

// The out-of-memory reserve of a VM on the C library's allocator, mapped
// straight from the system as that allocator maps a block of its size: a VM
// made and dropped for every input does not pay a checking allocator (the
// sanitizers') for a megabyte each time.
void* sq_map_reserve(size_t bytes);
void sq_unmap_reserve(void* p, size_t bytes);

// The allocator of v's VM, for the standard libraries' own buffers.
const SQAllocator* sq_vmallocator(HSQUIRRELVM v);

template <class T, class... Args>
T* sq_new(const SQAllocator& a, Args&&... args) {
  void* p = a.Alloc(sizeof(T));
  try {
    return new (p) T(std::forward<Args>(args)...);
  } catch (...) {
    a.Free(p, sizeof(T));
    throw;
  }
}

template <class T>
void sq_delete(const SQAllocator& a, T* p) {
  p->T::~T();  // T is the object's own type: no virtual call
  a.Free(p, sizeof(T));
}

// Containers of the VM's objects allocate through their VM's allocator.
template <class T>
struct SQStlAlloc {
  using value_type = T;
  using propagate_on_container_move_assignment = std::true_type;
  using propagate_on_container_swap = std::true_type;
  const SQAllocator* _a;
  SQStlAlloc(const SQAllocator* a) : _a(a) {}
  template <class U>
  SQStlAlloc(const SQStlAlloc<U>& o) : _a(o._a) {}
  T* allocate(size_t n) { return static_cast<T*>(_a->Alloc(n * sizeof(T))); }
  void deallocate(T* p, size_t n) { _a->Free(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const SQStlAlloc<U>& o) const {
    return _a == o._a;
  }
};
