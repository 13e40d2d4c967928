// The main loop's watch on a story that never hands the screen back (see
// story_watch.h).
#include "shell/story_watch.h"

#include "foundation/error.h"
#include "foundation/timer.h"
#include "storyscript/script.h"

void StoryWatch::Restart(uint64_t handbacks) {
  handbacks_ = handbacks;
  since_ = current_tick();
  said_ = false;
  top_ = nullptr;
  loop_line_ = 0;
}

void StoryWatch::AfterSlice(const Script& script, uint64_t handbacks) {
  // A story that ended, or handed the screen back, starts a new stretch.
  if (script.instances.empty()) {
    watching_ = false;
    return;
  }
  if (!watching_ || handbacks != handbacks_) {
    watching_ = true;
    Restart(handbacks);
    return;
  }
  const Script::Inst& top = *script.instances.back();
  // A slice that ends on a jump back in the same instance closed a loop.
  if (&top == top_ && top.pc <= top.current_pc) {
    loop_script_ = top.name;
    loop_line_ = top.code.LineAt(top.current_pc);
  }
  top_ = &top;
  if (said_ || current_tick() - since_ < kStuckMs) return;
  said_ = true;
  const bool loop = loop_line_ > 0;
  log_message("%s[%d]: the story has run %u s without a wait, text or transition; the screen stays frozen "
              "(a loop that never waits?)",
              loop ? loop_script_.c_str() : top.name.c_str(), loop ? loop_line_ : top.code.LineAt(top.current_pc),
              kStuckMs / 1000);
}
