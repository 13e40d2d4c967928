/*
 * Builds X11 pointer events inside SDL_SysWMmsg records and pushes them as SDL_SYSWMEVENT. Each
 * record lives in a deque until ForgetXEvents clears it. Without SDL's X11 driver, both calls do
 * nothing and pushing reports false.
 */
#include "tests/platform/x_events.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <deque>

namespace test {
namespace {
#if defined(SDL_VIDEO_DRIVER_X11)
// emplace_back on a deque never moves earlier elements, so pointers held by queued events stay
// valid.
std::deque<SDL_SysWMmsg> messages;  // SDL's event holds a pointer to its message
#endif
}  // namespace

bool PushXEvent(XPointer kind, int root_x, int root_y, int x, int y, XCrossingMode mode) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMmsg& m = messages.emplace_back();
  SDL_VERSION(&m.version);
  m.subsystem = SDL_SYSWM_X11;
  XEvent& event = m.msg.x11.event;
  if (kind == XPointer::Generic) {
    event.type = GenericEvent;
  } else {
    event.type = kind == XPointer::Enter ? EnterNotify : LeaveNotify;
    event.xcrossing.x_root = root_x;
    event.xcrossing.y_root = root_y;
    event.xcrossing.x = x;
    event.xcrossing.y = y;
    event.xcrossing.mode = mode == XCrossingMode::Grab ? NotifyGrab : mode == XCrossingMode::Ungrab ? NotifyUngrab
                                                                                                    : NotifyNormal;
  }
  SDL_Event e{};
  e.type = SDL_SYSWMEVENT;
  e.syswm.msg = &m;
  // SDL_PushEvent returns 1 only when the event was queued.
  return SDL_PushEvent(&e) == 1;
#else
  (void)kind, (void)root_x, (void)root_y, (void)x, (void)y, (void)mode;
  return false;
#endif
}

void ForgetXEvents() {
#if defined(SDL_VIDEO_DRIVER_X11)
  messages.clear();
#endif
}

}  // namespace test
