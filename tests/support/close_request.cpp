// Sends a window the window manager's close request (see close_request.h).
#include "tests/support/close_request.h"

#include <X11/Xlib.h>

#include <cstdlib>

namespace test {

// Returns true once the X server accepts the message, which says nothing of whether the window's
// client acts on it; false also when the display cannot be opened.
bool ask_window_to_close(const std::string& display, const std::string& window) {
  Display* x = XOpenDisplay(display.c_str());
  if (!x) return false;
  XEvent event{};
  event.xclient.type = ClientMessage;
  // Base 0 accepts a decimal id or a 0x-prefixed hex one; text that does not parse gives window 0.
  event.xclient.window = std::strtoul(window.c_str(), nullptr, 0);
  event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  const bool sent = XSendEvent(x, event.xclient.window, False, NoEventMask, &event) != 0;
  // Closing the connection flushes the queued event to the server, so no separate XFlush is
  // needed.
  XCloseDisplay(x);
  return sent;
}

}  // namespace test
