// A recursive critical section and its scoped lock: the holder may enter
// again and leaves once per entry, on every path out of the scope.
#pragma once
#include <mutex>

#include "foundation/protect.h"

class Section : copy_protect____::protect {
public:
  class Lock : copy_protect____::protect {
  public:
    explicit Lock(Section& section) : section_(&section) { section_->mutex_.lock(); }
    ~Lock() { section_->mutex_.unlock(); }

  private:
    Section* section_;
  };

private:
  std::recursive_mutex mutex_;
};
