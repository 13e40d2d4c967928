// The keyboard focus on the X connection (see x11_focus.h).
#include "platform/sdl2/x11_focus.h"
#include "platform/sdl2/x11_connection.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <unistd.h>

#include <algorithm>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// Windows of other clients may go at any moment: their errors are expected.
int ignore_error(Display*, XErrorEvent*) { return 0; }

class IgnoredErrors {
public:
  explicit IgnoredErrors(Display* display) : display_(display), previous_(XSetErrorHandler(ignore_error)) {}
  // A request's error arrives later: it must still meet our handler.
  ~IgnoredErrors() {
    XSync(display_, False);
    XSetErrorHandler(previous_);
  }

private:
  Display* display_;
  XErrorHandler previous_;
};

// The first 32-bit item of a property of the given type; false when missing.
bool property_item(Display* display, Window window, const char* name, Atom wanted, unsigned long& item) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const bool found = XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1, False, wanted,
                                        &type, &format, &count, &after, &data) == Success &&
                     data && (wanted == AnyPropertyType || type == wanted) && format == 32 && count >= 1;
  if (found) item = *reinterpret_cast<const unsigned long*>(data);  // format 32 comes as longs
  if (data) XFree(data);
  return found;
}

// The focus can go only to a window shown on the screen: X answers any
// other with BadMatch.
bool viewable(Display* display, Window window) {
  XWindowAttributes attributes{};
  return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

bool has_property(Display* display, Window window, const char* name) {
  unsigned long item = 0;
  return property_item(display, window, name, AnyPropertyType, item);
}

// Any window manager redirects the root's children: twm too, which names
// itself nowhere.
bool has_window_manager(Display* display) {
  XWindowAttributes root{};
  return XGetWindowAttributes(display, DefaultRootWindow(display), &root) &&
         (root.all_event_masks & SubstructureRedirectMask);
}


// The program's window that holds `focus`: the window the manager manages
// (the one with WM_STATE), without a manager the top-level window; 0 for
// a window of the manager's own or the root.
Window client_of(Display* display, Window focus, bool managed) {
  const Window root = DefaultRootWindow(display);
  for (Window w = focus; w && w != root;) {
    if (has_property(display, w, "WM_STATE")) return w;
    Window root_return = 0, parent = 0;
    Window* children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(display, w, &root_return, &parent, &children, &n)) return 0;
    if (children) XFree(children);
    if (parent == root) return managed ? 0 : w;
    w = parent;
  }
  return 0;
}

bool is_helpers(Display* display, Window window, int helper) {
  unsigned long pid = 0;
  if (!property_item(display, window, "_NET_WM_PID", XA_CARDINAL, pid) || !pid) return false;
  return static_cast<pid_t>(pid) == getpid() || (helper > 0 && getpgid(static_cast<pid_t>(pid)) == helper);
}

}  // namespace

bool x11_focus_elsewhere(_XDisplay* display, const std::vector<unsigned long>& ours, int helper) {
  if (!display) return false;
  Window focus = None;
  int revert = 0;
  XGetInputFocus(display, &focus, &revert);
  if (focus == None || focus == PointerRoot) return false;
  IgnoredErrors quiet(display);
  const Window client = client_of(display, focus, has_window_manager(display));
  if (!client || std::find(ours.begin(), ours.end(), client) != ours.end()) return false;
  Window owner = 0;
  if (XGetTransientForHint(display, client, &owner) && std::find(ours.begin(), ours.end(), owner) != ours.end())
    return false;
  return !is_helpers(display, client, helper);
}

bool x11_manager_keeps_full_screen_over(_XDisplay* display) { return x11_manager_names_itself(display); }

void x11_activate(_XDisplay* display, unsigned long window) {
  if (!display || !window) return;
  IgnoredErrors quiet(display);
  if (x11_supports(display, "_NET_ACTIVE_WINDOW")) {
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = window;
    request.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    request.xclient.format = 32;
    // As a pager asks: the player's own doing (the dialog answers their
    // input), so no focus-stealing rule holds it back.
    request.xclient.data.l[0] = 2;
    request.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &request);
    return;
  }
  XRaiseWindow(display, window);
  if (viewable(display, window)) XSetInputFocus(display, window, RevertToParent, CurrentTime);
}

bool x11_has_focus(_XDisplay* display, unsigned long window) {
  if (!display || !window) return false;
  Window focus = None;
  int revert = 0;
  XGetInputFocus(display, &focus, &revert);
  const Window root = DefaultRootWindow(display);
  IgnoredErrors quiet(display);
  // A toolkit may focus a child of its window; a few levels are enough.
  for (int depth = 0; focus != None && focus != PointerRoot && focus != root && depth < 4; ++depth) {
    if (focus == window) return true;
    Window root_return = 0, parent = 0;
    Window* children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(display, focus, &root_return, &parent, &children, &n)) return false;
    if (children) XFree(children);
    focus = parent;
  }
  return false;
}

void x11_take_back_focus(_XDisplay* display, unsigned long window) {
  if (!display || !window) return;
  Window focus = None;
  int revert = 0;
  XGetInputFocus(display, &focus, &revert);
  if (focus != None && focus != DefaultRootWindow(display)) return;
  IgnoredErrors quiet(display);
  if (viewable(display, window)) XSetInputFocus(display, window, RevertToParent, CurrentTime);
}

bool x11_group_hidden(_XDisplay* display, int group) {
  if (!display || group <= 0) return false;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  bool hidden = false;
  IgnoredErrors quiet(display);
  if (XGetWindowProperty(display, DefaultRootWindow(display), XInternAtom(display, "_NET_CLIENT_LIST", False), 0,
                         1 << 16, False, XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
      data && type == XA_WINDOW && format == 32) {
    const auto* list = reinterpret_cast<const unsigned long*>(data);
    for (unsigned long i = 0; i < count && !hidden; ++i) {
      unsigned long pid = 0;
      XWindowAttributes attributes{};
      hidden = property_item(display, list[i], "_NET_WM_PID", XA_CARDINAL, pid) && pid &&
               getpgid(static_cast<pid_t>(pid)) == group && XGetWindowAttributes(display, list[i], &attributes) &&
               attributes.map_state != IsViewable;
    }
  }
  if (data) XFree(data);
  return hidden;
}

bool x11_focus_out_event(const SDL_SysWMmsg* message) {
  if (!message || message->subsystem != SDL_SYSWM_X11) return false;
  const XFocusChangeEvent& focus = message->msg.x11.event.xfocus;
  return focus.type == FocusOut && (focus.mode == NotifyNormal || focus.mode == NotifyWhileGrabbed) &&
         focus.detail != NotifyInferior && focus.detail != NotifyPointer;
}
#else
bool x11_focus_out_event(const SDL_SysWMmsg*) { return false; }
bool x11_focus_elsewhere(_XDisplay*, const std::vector<unsigned long>&, int) { return false; }
bool x11_manager_keeps_full_screen_over(_XDisplay*) { return false; }
void x11_activate(_XDisplay*, unsigned long) {}
void x11_take_back_focus(_XDisplay*, unsigned long) {}
bool x11_has_focus(_XDisplay*, unsigned long) { return false; }
bool x11_group_hidden(_XDisplay*, int) { return false; }
#endif
