// The engine's reference-counted owning pointer. The count is a plain int:
// pointers shared with the sound thread are copied and released under its lock.
#pragma once
#include "foundation/error.h"

template <class T>
class smart_ptr {
public:
  // The virtual dispose lets the block delete the object through the type the pointer was made
  // with.
  struct counter_t {
    virtual ~counter_t() = default;
    virtual void dispose() = 0;
    int32_t count = 0;
  };
  struct object_t : counter_t {
    explicit object_t(T* p) : ptr(p) {}
    void dispose() override { delete ptr; }
    T* ptr;
  };

  smart_ptr() = default;
  explicit smart_ptr(T* p) {
    if (p) {
      obj_ = new object_t(p);
      // A new block starts at 1; a null pointer gets no block, so it behaves as a default-made
      // smart_ptr.
      ++obj_->count;
    }
  }
  smart_ptr(const smart_ptr& other) : obj_(other.obj_) {
    if (obj_) ++obj_->count;
  }
  smart_ptr& operator=(const smart_ptr& other) {
    if (obj_ == other.obj_) return *this;
    // Raising other's count before releasing ours keeps its block alive even when releasing ours
    // deletes the object that holds other.
    if (other.obj_) ++other.obj_->count;
    release();
    obj_ = other.obj_;
    return *this;
  }
  virtual ~smart_ptr() { release(); }

  void reset() { release(); }
  T* get() const { return obj_ ? obj_->ptr : nullptr; }
  bool empty() const { return obj_ == nullptr; }
  explicit operator bool() const { return obj_ != nullptr; }

  T* operator->() {
    if (!obj_) logic_error_at("operator smart_ptr<X>::->", 97);
    return obj_->ptr;
  }
  const T* operator->() const {
    if (!obj_) logic_error_at("operator smart_ptr<X>::->", 99);
    return obj_->ptr;
  }
  T& operator*() {
    if (!obj_) logic_error_at("operator smart_ptr<X>::*", 98);
    return *obj_->ptr;
  }
  const T& operator*() const {
    if (!obj_) logic_error_at("operator smart_ptr<X>::*", 100);
    return *obj_->ptr;
  }

  // Reference count, for tests and diagnostics; 0 when empty.
  int32_t use_count() const { return obj_ ? obj_->count : 0; }

private:
  void release() {
    object_t* obj = obj_;
    // obj_ is cleared before dispose, so code run by the object's destructor finds this pointer
    // already empty.
    obj_ = nullptr;
    if (obj && --obj->count == 0) {
      obj->dispose();
      // The block is deleted after the object, and only by the last owner.
      delete obj;
    }
  }

  object_t* obj_ = nullptr;
};
