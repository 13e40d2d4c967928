// The X connection of an SDL window (see x11_connection.h).
#include "platform/sdl2/x11_connection.h"

#include <SDL.h>
#include <SDL_syswm.h>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xutil.h>
#endif

namespace {

#if defined(SDL_VIDEO_DRIVER_X11)
bool x11_window_of(SDL_Window* window, Display*& display, ::Window& x_window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  display = info.info.x11.display;
  x_window = info.info.x11.window;
  return true;
}
#endif

}  // namespace

_XDisplay* x11_display_of(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  Display* display = nullptr;
  ::Window x_window = 0;
  if (x11_window_of(window, display, x_window)) return display;
#else
  (void)window;
#endif
  return nullptr;
}

#if defined(SDL_VIDEO_DRIVER_X11)
int x11_connection_number(_XDisplay* display) { return ConnectionNumber(display); }

bool x11_events_queued(_XDisplay* display) {
  XFlush(display);
  return XEventsQueued(display, QueuedAlready) > 0;
}

bool x11_place_client_area(SDL_Window* window) {
  Display* display = nullptr;
  ::Window x_window = 0;
  if (!x11_window_of(window, display, x_window)) return false;
  XSizeHints* hints = XAllocSizeHints();
  if (!hints) return false;
  long supplied = 0;
  XGetWMNormalHints(display, x_window, hints, &supplied);
  hints->flags |= PWinGravity;
  hints->win_gravity = StaticGravity;
  XSetWMNormalHints(display, x_window, hints);
  XFree(hints);
  XFlush(display);
  return true;
}

bool x11_move_client_area(SDL_Window* window, int x, int y) {
  Display* display = nullptr;
  ::Window x_window = 0;
  if (!x11_place_client_area(window) || !x11_window_of(window, display, x_window)) return false;
  XMoveWindow(display, x_window, x, y);
  XFlush(display);
  return true;
}

void x11_set_old_style_name(SDL_Window* window, const char* utf8) {
  Display* display = nullptr;
  ::Window x_window = 0;
  if (!x11_window_of(window, display, x_window)) return;
  char* list[] = {const_cast<char*>(utf8)};
  XTextProperty name{};
  if (Xutf8TextListToTextProperty(display, list, 1, XStdICCTextStyle, &name) < Success) return;
  XSetWMName(display, x_window, &name);
  XFree(name.value);
  XFlush(display);
}
#else
int x11_connection_number(_XDisplay*) { return -1; }
bool x11_events_queued(_XDisplay*) { return false; }
bool x11_place_client_area(SDL_Window*) { return false; }
bool x11_move_client_area(SDL_Window*, int, int) { return false; }
void x11_set_old_style_name(SDL_Window*, const char*) {}
#endif
