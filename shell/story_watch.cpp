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
    loop_tick_ = current_tick();
  }
  top_ = &top;
  // Only a story still looping is named: one long command (a big picture, a
  // heavy "system" block on a busy machine) ends by itself.
  const uint32_t now = current_tick();
  if (said_ || loop_line_ == 0 || now - since_ < kStuckMs || now - loop_tick_ > kLoopRecentMs) return;
  said_ = true;
  log_message("%s[%d]: the story has run %u s without a wait, text or transition; the screen stays frozen "
              "(a loop that never waits?)",
              loop_script_.c_str(), loop_line_, kStuckMs / 1000);
}
