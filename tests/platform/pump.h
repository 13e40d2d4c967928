// Dispatches the window system's messages for a while, as the program's own
// loop would, so that a real window can show what it was given.
#pragma once
#include <cstdint>

#include "foundation/timer.h"
#include "platform/window.h"

namespace test {

inline void pump(int32_t ms) {
  Timer t;
  Message m;
  while (static_cast<int32_t>(t.Get()) < ms) {
    while (peek_message(m) && get_message(m)) dispatch_message(m);
    wait_message(10);
  }
}

}  // namespace test
