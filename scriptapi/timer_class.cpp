// "Timer": the scripts' millisecond stopwatch over the engine's Timer.
#include "foundation/timer.h"
#include "scriptapi/system_api.h"
#include "sqbind/squat_class.h"

namespace {

using TimerClass = SquatClass<Timer>;

int reset(Timer& timer, TimerClass::Param&) {
  timer.Reset();
  return 0;
}

// The unsigned difference read as signed: 2^31 ms after the start it is
// negative, 2^32 ms after it 0 again.
int get(Timer& timer, TimerClass::Param& p) {
  sq_pushinteger(p.vm, SQInteger(int32_t(timer.Get())));
  return 1;
}

int construct(Timer& timer, TimerClass::Param&) {
  timer.Reset();
  return 0;
}

}  // namespace

void bind_timer_class() {
  TimerClass::Binder binder(system_vm.vm, "Timer");
  binder.Method("Reset", reset, "x", SQ_MATCHTYPEMASKSTRING);
  binder.Method("Get", get, "x", SQ_MATCHTYPEMASKSTRING);
  binder.Method("constructor", construct, nullptr, SQ_MATCHTYPEMASKSTRING);
}
