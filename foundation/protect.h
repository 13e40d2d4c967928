// The empty base that makes a class non-copyable: deriving from it says so
// in the class's first line, where deleted members would sit among the rest.
#pragma once

namespace copy_protect____ {

class protect {
protected:
  protect() = default;
  ~protect() = default;

public:
  protect(const protect&) = delete;
  protect& operator=(const protect&) = delete;
};

}  // namespace copy_protect____
