// The X connection of an SDL window (see x11_connection.h).
#include "platform/sdl2/x11_connection.h"

#include <SDL.h>
#include <SDL_syswm.h>

_XDisplay* x11_display_of(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) return info.info.x11.display;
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
#else
int x11_connection_number(_XDisplay*) { return -1; }
bool x11_events_queued(_XDisplay*) { return false; }
#endif
