// Input sent to a window (see sent_input.h).
#include "bench/e2e/sent_input.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <cstdlib>

namespace bench {

// The window id is read with base 0, so hex with 0x or decimal both work; if XOpenDisplay fails,
// display_ stays null and every call returns false.
SentInput::SentInput(const std::string& display, const std::string& window)
    : display_(XOpenDisplay(display.c_str())), window_(std::strtoul(window.c_str(), nullptr, 0)) {}

SentInput::~SentInput() {
  if (display_) XCloseDisplay(static_cast<Display*>(display_));
}

bool SentInput::Ctrl(bool press) {
  Display* x = static_cast<Display*>(display_);
  if (!x) return false;
  // A release carries the modifier as it was held.
  return Send(press ? KeyPress : KeyRelease, XKeysymToKeycode(x, XK_Control_L), press ? 0 : ControlMask);
}

bool SentInput::Button(bool press) {
  // The release carries Button1Mask because the button was held, and Send checks for a missing
  // display.
  return Send(press ? ButtonPress : ButtonRelease, Button1, press ? 0 : Button1Mask);
}

bool SentInput::Send(int type, unsigned detail, unsigned state) {
  Display* x = static_cast<Display*>(display_);
  if (!x) return false;
  XEvent event{};
  const bool key = type == KeyPress || type == KeyRelease;
  // The fields of key and button events lie alike.
  XKeyEvent& e = event.xkey;
  e.type = type;
  e.display = x;
  e.window = window_;
  e.root = DefaultRootWindow(x);
  e.time = CurrentTime;
  // The pointer sits at a fixed 640,300 in the window; x_root and y_root stay zero from the zeroed
  // event.
  e.x = 640;
  e.y = 300;
  e.state = state;
  e.same_screen = True;
  if (key) e.keycode = detail;
  else event.xbutton.button = detail;
  const long mask = key ? (type == KeyPress ? KeyPressMask : KeyReleaseMask)
                        : (type == ButtonPress ? ButtonPressMask : ButtonReleaseMask);
  // With propagate True, the event passes up to ancestors if no client on the window selected this
  // mask.
  const bool sent = XSendEvent(x, window_, True, mask, &event) != 0;
  // Without XSync the request could wait in Xlib's output buffer after the call returns.
  XSync(x, False);
  return sent;
}

}  // namespace bench
