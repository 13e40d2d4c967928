// The X connection of an SDL window (see x11_connection.h).
#include "platform/sdl2/x11_connection.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#endif

#include "foundation/error_log.h"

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

#if defined(SDL_VIDEO_DRIVER_X11)
// Said through the log's copy on stderr, which never waits: a pipe nobody
// reads must not hold the game inside Xlib. Safe inside Xlib's handler: it
// makes no X request, and its one lock is never held around an X call.
int log_error(Display* display, XErrorEvent* error) {
  char text[256] = "";
  XGetErrorText(display, error->error_code, text, sizeof text);
  char line[400];
  snprintf(line, sizeof line, "X error ignored: %s (request %d.%d, resource 0x%lx)", text, error->request_code,
           error->minor_code, error->resourceid);
  say_on_stderr(line);
  return 0;
}

// The display is gone (the server ended, a force quit, a dropped ssh -X): the
// game cannot go on, and Xlib must not end it its own way, whose line on
// stderr waits for a pipe nobody reads and whose exit() runs destructors
// under the sound thread. Said in the log, which never waits; then ended,
// the lock freed with the process.
int end_on_lost_display(Display* display) {
  char line[300];
  snprintf(line, sizeof line, "the X connection to %s was lost; the game ends", DisplayString(display));
  write_error_log(line, /*ends_game=*/true);
  flush_error_log();
  _exit(1);
}
#endif

}  // namespace

void x11_keep_errors_non_fatal() {
#if defined(SDL_VIDEO_DRIVER_X11)
  XSetErrorHandler(log_error);
  XSetIOErrorHandler(end_on_lost_display);
#endif
}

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

unsigned long x11_window_of(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  Display* display = nullptr;
  ::Window x_window = 0;
  if (x11_window_of(window, display, x_window)) return x_window;
#else
  (void)window;
#endif
  return 0;
}

#if defined(SDL_VIDEO_DRIVER_X11)
namespace {

// Managers read a window's position by its gravity: static places it by its
// client area.
bool place_by_client_area(Display* display, ::Window window) {
  XSizeHints* hints = XAllocSizeHints();
  if (!hints) return false;
  long supplied = 0;
  XGetWMNormalHints(display, window, hints, &supplied);
  hints->flags |= PWinGravity;
  hints->win_gravity = StaticGravity;
  XSetWMNormalHints(display, window, hints);
  XFree(hints);
  return true;
}

// Windows of other clients may go at any moment: their errors are expected.
int ignore_error(Display*, XErrorEvent*) { return 0; }

// The client window a child of the root holds: itself, or under a window
// manager that lists nothing (twm) the window inside its frame that has
// WM_STATE; the child itself where there is none.
Window client_in(Display* display, Window top, Atom wm_state, int depth = 0) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const bool managed = XGetWindowProperty(display, top, wm_state, 0, 0, False, AnyPropertyType, &type, &format,
                                          &count, &after, &data) == Success &&
                       type != None;
  if (data) XFree(data);
  if (managed || depth == 3) return managed ? top : 0;
  Window root_return = 0, parent = 0;
  Window* children = nullptr;
  unsigned int n = 0;
  Window found = 0;
  if (XQueryTree(display, top, &root_return, &parent, &children, &n) && children)
    for (unsigned int i = 0; i < n && !found; ++i) found = client_in(display, children[i], wm_state, depth + 1);
  if (children) XFree(children);
  return found || depth > 0 ? found : top;
}

// The client windows: the window manager's list, or without one the
// children of the root (the clients in their frames).
std::vector<Window> top_level_windows(Display* display) {
  std::vector<Window> windows;
  const Window root = DefaultRootWindow(display);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, root, XInternAtom(display, "_NET_CLIENT_LIST", False), 0, 1 << 16, False,
                         XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
      data && type == XA_WINDOW && format == 32) {
    const auto* list = reinterpret_cast<const unsigned long*>(data);  // format 32 comes as longs
    windows.assign(list, list + count);
  } else {
    Window root_return = 0, parent = 0;
    Window* children = nullptr;
    unsigned int n = 0;
    const Atom wm_state = XInternAtom(display, "WM_STATE", False);
    if (XQueryTree(display, root, &root_return, &parent, &children, &n) && children)
      for (unsigned int i = 0; i < n; ++i) windows.push_back(client_in(display, children[i], wm_state));
    if (children) XFree(children);
  }
  if (data) XFree(data);
  return windows;
}

// The process that owns the window by its own word; 0 when it says none.
unsigned long window_pid(Display* display, Window window, Atom pid_atom) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  unsigned long pid = 0;
  if (XGetWindowProperty(display, window, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                         &data) == Success &&
      data && type == XA_CARDINAL && format == 32 && count == 1)
    pid = *reinterpret_cast<const unsigned long*>(data);
  if (data) XFree(data);
  return pid;
}

}  // namespace

unsigned long x11_adopt_windows(Display* display, unsigned long owner, int group, std::vector<unsigned long>& seen) {
  if (!display || !owner || group <= 0) return 0;
  Window found = 0;
  bool changed = false;
  XErrorHandler previous = XSetErrorHandler(ignore_error);
  const Atom pid_atom = XInternAtom(display, "_NET_WM_PID", False);
  for (Window window : top_level_windows(display)) {
    if (window == owner || std::find(seen.begin(), seen.end(), window) != seen.end()) continue;
    const unsigned long pid = window_pid(display, window, pid_atom);
    if (!pid) continue;  // perhaps not yet set: asked again next time
    if (getpgid(static_cast<pid_t>(pid)) != group) {
      seen.push_back(window);
      continue;
    }
    // Not yet shown, or never (a toolkit's hidden leader window): asked
    // again next time.
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable) continue;
    seen.push_back(window);
    if (!found) found = window;
    Window parent = 0;
    if (!XGetTransientForHint(display, window, &parent)) {
      XSetTransientForHint(display, window, owner);
      changed = true;
    }
  }
  // A change's error (the window gone meanwhile) arrives later: it must meet
  // our handler. The queries above had theirs with their replies.
  if (changed) XSync(display, False);
  XSetErrorHandler(previous);
  return found;
}

int x11_connection_number(_XDisplay* display) { return ConnectionNumber(display); }

void x11_sync(_XDisplay* display) {
  if (display) XSync(display, False);
}

bool x11_events_queued(_XDisplay* display) {
  XFlush(display);
  return XEventsQueued(display, QueuedAlready) > 0;
}

bool x11_place_client_area(SDL_Window* window) {
  Display* display = nullptr;
  ::Window x_window = 0;
  if (!x11_window_of(window, display, x_window)) return false;
  if (!place_by_client_area(display, x_window)) return false;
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
namespace {

// Four CARDINALs of the window's frame extents; false while it has none.
bool frame_extents(Display* display, ::Window window, Atom extents, int& left, int& top, int& right, int& bottom) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  bool found = false;
  if (XGetWindowProperty(display, window, extents, 0, 4, False, XA_CARDINAL, &type, &format, &count, &after,
                         &data) == Success &&
      data && type == XA_CARDINAL && format == 32 && count == 4) {
    const auto* sides = reinterpret_cast<const unsigned long*>(data);
    left = static_cast<int>(sides[0]);
    right = static_cast<int>(sides[1]);
    top = static_cast<int>(sides[2]);
    bottom = static_cast<int>(sides[3]);
    found = true;
  }
  if (data) XFree(data);
  return found;
}

int64_t monotonic_ms() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

::Window check_of(Display* display, ::Window window) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  ::Window check = 0;
  if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False), 0, 1, False,
                         XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
      data && type == XA_WINDOW && format == 32 && count == 1)
    check = *reinterpret_cast<::Window*>(data);
  if (data) XFree(data);
  return check;
}

::Window check_window(Display* display) {
  const ::Window check = check_of(display, DefaultRootWindow(display));
  if (!check) return 0;
  // A manager that ended (killed, crashed) leaves its mark on the root, and
  // any client may set one: only a window that names itself again is a
  // running manager's. It may be gone: its error is expected.
  XSync(display, False);
  XErrorHandler previous = XSetErrorHandler(ignore_error);
  const bool own = check_of(display, check) == check;
  XSetErrorHandler(previous);
  return own ? check : 0;
}

bool has_window_manager(Display* display) { return check_window(display) != 0; }

// The window manager's name, as its check window gives it; "" where it
// gives none.
std::string manager_name(Display* display) {
  std::string name;
  const ::Window check = check_window(display);
  if (!check) return name;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // The check window may go at any moment (a manager that ends).
  XErrorHandler previous = XSetErrorHandler(ignore_error);
  if (XGetWindowProperty(display, check, XInternAtom(display, "_NET_WM_NAME", False), 0, 64, False,
                         XInternAtom(display, "UTF8_STRING", False), &type, &format, &count, &after, &data) == Success &&
      data && format == 8)
    name.assign(reinterpret_cast<const char*>(data), count);
  if (data) XFree(data);
  XSetErrorHandler(previous);
  return name;
}

// Whether the manager estimates a frame when asked before the window shows:
// fluxbox lists the request among its hints but answers only once the
// window shows, and waiting for it would only hold the first frame.
bool estimates_frames(Display* display) {
  return x11_supports(display, "_NET_REQUEST_FRAME_EXTENTS") && manager_name(display) != "Fluxbox";
}

// The frame as the window manager's own frame window lies around ours: for
// managers that frame windows without saying so (twm). False while the
// window is not in a frame.
bool frame_window_around(Display* display, ::Window window, int& left, int& top, int& right, int& bottom) {
  const ::Window root = DefaultRootWindow(display);
  ::Window top_level = window;
  for (;;) {
    ::Window root_return = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(display, top_level, &root_return, &parent, &children, &n)) return false;
    if (children) XFree(children);
    if (parent == root || parent == 0) break;
    top_level = parent;
  }
  if (top_level == window) return false;
  XWindowAttributes inside{}, outside{};
  ::Window child = 0;
  int x = 0, y = 0;
  if (!XGetWindowAttributes(display, window, &inside) || !XGetWindowAttributes(display, top_level, &outside) ||
      !XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child))
    return false;
  const int outer_width = outside.width + 2 * outside.border_width;
  const int outer_height = outside.height + 2 * outside.border_width;
  left = x - outside.x;
  top = y - outside.y;
  right = outside.x + outer_width - x - inside.width;
  bottom = outside.y + outer_height - y - inside.height;
  // A frame that does not lie around the window (a manager that has just
  // begun to resize it) tells nothing yet.
  if (left < 0 || top < 0 || right < 0 || bottom < 0) {
    left = top = right = bottom = 0;
    return false;
  }
  return true;
}

}  // namespace

bool x11_frame_of(SDL_Window* window, int& left, int& top, int& right, int& bottom, int wait_ms) {
  left = top = right = bottom = 0;
  Display* display = nullptr;
  ::Window x_window = 0;
  if (!x11_window_of(window, display, x_window)) return false;
  const Atom extents = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
  if (frame_extents(display, x_window, extents, left, top, right, bottom)) return true;
  if (wait_ms > 0 && has_window_manager(display) && estimates_frames(display)) {
    // The answer's property change wakes the wait; a look every 5 ms catches
    // one that came in with another reply. Real time: the game's clock may run fast.
    const int64_t end = monotonic_ms() + wait_ms;
    for (int64_t now = monotonic_ms(); now < end; now = monotonic_ms()) {
      pollfd connection{ConnectionNumber(display), POLLIN, 0};
      poll(&connection, 1, static_cast<int>(std::min<int64_t>(end - now, 5)));
      if (frame_extents(display, x_window, extents, left, top, right, bottom)) return true;
    }
  }
  XErrorHandler previous = XSetErrorHandler(ignore_error);
  const bool found = frame_window_around(display, x_window, left, top, right, bottom);
  XSetErrorHandler(previous);
  return found;
}

void x11_ask_frame(SDL_Window* window) {
  Display* display = nullptr;
  ::Window x_window = 0;
  // Any manager that named itself is asked: some answer without listing the
  // request among the hints they support (i3), others list it and answer
  // only after mapping (fluxbox). Nothing waits for the answer.
  if (!x11_window_of(window, display, x_window) || !has_window_manager(display)) return;
  XEvent request{};
  request.xclient.type = ClientMessage;
  request.xclient.window = x_window;
  request.xclient.message_type = XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False);
  request.xclient.format = 32;
  XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
             &request);
  XFlush(display);
}

unsigned long x11_frame_event(const SDL_SysWMmsg* message) {
  if (!message || message->subsystem != SDL_SYSWM_X11) return 0;
  const XEvent& event = message->msg.x11.event;
  if (event.type == ReparentNotify) return event.xreparent.window;
  // A manager that comes to a window already shown frames it and moves it
  // (SDL passes the reparenting itself on only now and then).
  if (event.type == ConfigureNotify) return event.xconfigure.window;
  if (event.type == PropertyNotify &&
      event.xproperty.atom == XInternAtom(event.xproperty.display, "_NET_FRAME_EXTENTS", False))
    return event.xproperty.window;
  return 0;
}

unsigned long x11_destroyed_event(const SDL_SysWMmsg* message) {
  if (!message || message->subsystem != SDL_SYSWM_X11) return 0;
  const XEvent& event = message->msg.x11.event;
  return event.type == DestroyNotify ? event.xdestroywindow.window : 0;
}

bool x11_pointer_event(const SDL_SysWMmsg* message, int& root_x, int& root_y, int& x, int& y, bool& crossing) {
  if (!message || message->subsystem != SDL_SYSWM_X11) return false;
  const XEvent& event = message->msg.x11.event;
  switch (event.type) {
    case MotionNotify:
      root_x = event.xmotion.x_root, root_y = event.xmotion.y_root, x = event.xmotion.x, y = event.xmotion.y;
      crossing = false;
      return true;
    case ButtonPress:
    case ButtonRelease:
      root_x = event.xbutton.x_root, root_y = event.xbutton.y_root, x = event.xbutton.x, y = event.xbutton.y;
      crossing = false;
      return true;
    case EnterNotify:
    case LeaveNotify:
      root_x = event.xcrossing.x_root, root_y = event.xcrossing.y_root, x = event.xcrossing.x, y = event.xcrossing.y;
      crossing = true;
      return true;
  }
  return false;
}

unsigned long x11_key_event(const SDL_SysWMmsg* message, bool& alt) {
  if (!message || message->subsystem != SDL_SYSWM_X11) return 0;
  const XEvent& event = message->msg.x11.event;
  if (event.type != KeyPress && event.type != KeyRelease) return 0;
  alt = event.xkey.state & Mod1Mask;
  return event.xkey.window;
}

namespace {
bool window_missing = false;
int note_missing(Display*, XErrorEvent*) {
  window_missing = true;
  return 0;
}
}  // namespace

bool x11_manager_names_itself(Display* display) { return display && has_window_manager(display); }

bool x11_window_exists(Display* display, unsigned long window) {
  if (!display || !window) return true;
  // Errors of earlier requests go to the usual handler first.
  XSync(display, False);
  window_missing = false;
  auto* const usual = XSetErrorHandler(note_missing);
  XWindowAttributes attributes{};
  const Status got = XGetWindowAttributes(display, window, &attributes);
  XSync(display, False);
  XSetErrorHandler(usual);
  return got && !window_missing;
}

// Whether the window manager lists `name` among the hints it supports.
bool x11_supports(Display* display, const char* name) {
  const Atom wanted = XInternAtom(display, name, False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  bool found = false;
  if (XGetWindowProperty(display, DefaultRootWindow(display), XInternAtom(display, "_NET_SUPPORTED", False), 0,
                         4096, False, XA_ATOM, &type, &format, &count, &after, &data) == Success &&
      data && type == XA_ATOM && format == 32) {
    const auto* atoms = reinterpret_cast<const Atom*>(data);
    found = std::find(atoms, atoms + count, wanted) != atoms + count;
  }
  if (data) XFree(data);
  return found;
}
namespace {

// Cuts the struts of the shown windows under `window` (a few levels down:
// a manager may frame its docks) off the box.
void cut_struts(Display* display, ::Window window, int depth, int& x, int& y, int& right, int& bottom) {
  const int screen_w = DisplayWidth(display, DefaultScreen(display));
  const int screen_h = DisplayHeight(display, DefaultScreen(display));
  for (const char* name : {"_NET_WM_STRUT_PARTIAL", "_NET_WM_STRUT"}) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const bool found = XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 4, False,
                                          XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
                       data && type == XA_CARDINAL && format == 32 && count == 4;
    XWindowAttributes attributes{};
    if (found && XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable) {
      const auto* v = reinterpret_cast<const unsigned long*>(data);  // left, right, top, bottom
      // A strut larger than the screen is nonsense; it is left out.
      if (v[0] + v[1] < static_cast<unsigned long>(screen_w) && v[2] + v[3] < static_cast<unsigned long>(screen_h)) {
        x = std::max(x, static_cast<int>(v[0]));
        right = std::min(right, screen_w - static_cast<int>(v[1]));
        y = std::max(y, static_cast<int>(v[2]));
        bottom = std::min(bottom, screen_h - static_cast<int>(v[3]));
      }
    }
    if (data) XFree(data);
    if (found) break;
  }
  if (depth == 2) return;
  ::Window root_return = 0, parent = 0;
  ::Window* children = nullptr;
  unsigned int n = 0;
  if (XQueryTree(display, window, &root_return, &parent, &children, &n) && children)
    for (unsigned int i = 0; i < n; ++i) cut_struts(display, children[i], depth + 1, x, y, right, bottom);
  if (children) XFree(children);
}

}  // namespace

bool x11_area_off_docks(_XDisplay* display, int& x, int& y, int& width, int& height) {
  if (!display) return false;
  const ::Window root = DefaultRootWindow(display);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const bool work_area = XGetWindowProperty(display, root, XInternAtom(display, "_NET_WORKAREA", False), 0, 4,
                                            False, XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
                         data && format == 32 && count >= 4;
  if (data) XFree(data);
  if (work_area) return false;
  int left = x, top = y, right = x + width, bottom = y + height;
  XErrorHandler previous = XSetErrorHandler(ignore_error);
  cut_struts(display, root, 0, left, top, right, bottom);
  XSync(display, False);
  XSetErrorHandler(previous);
  if (right - left <= 0 || bottom - top <= 0) return false;
  if (left == x && top == y && right - left == width && bottom - top == height) return false;
  x = left, y = top, width = right - left, height = bottom - top;
  return true;
}

bool x11_fit_window(_XDisplay* display, unsigned long window, int x, int y, int width, int height) {
  if (!display || !window) return false;
  XErrorHandler previous = XSetErrorHandler(ignore_error);
  bool changed = false;
  XWindowAttributes inside{};
  ::Window child = 0;
  int cx = 0, cy = 0;
  int left = 0, top = 0, right = 0, bottom = 0;
  const Atom extents = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
  // Its frame as the manager says, or as its frame window lies; none while
  // neither is known.
  if (!frame_extents(display, window, extents, left, top, right, bottom) &&
      !frame_window_around(display, window, left, top, right, bottom))
    left = top = right = bottom = 0;
  if (XGetWindowAttributes(display, window, &inside) && inside.map_state == IsViewable &&
      XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &cx, &cy, &child)) {
    const bool whole = cx - left >= x && cy - top >= y && cx + inside.width + right <= x + width &&
                       cy + inside.height + bottom <= y + height;
    const int w = std::min(inside.width, width - left - right), h = std::min(inside.height, height - top - bottom);
    if (!whole && w > 0 && h > 0) {
      // Placed by its client area, as the game's own window is: managers
      // read a position by the window's gravity.
      place_by_client_area(display, window);
      XMoveResizeWindow(display, window, x + left + (width - left - right - w) / 2,
                        y + top + (height - top - bottom - h) / 2, static_cast<unsigned>(w),
                        static_cast<unsigned>(h));
      changed = true;
    }
  }
  XSync(display, False);
  XSetErrorHandler(previous);
  return changed;
}
#else
bool x11_area_off_docks(_XDisplay*, int&, int&, int&, int&) { return false; }
bool x11_fit_window(_XDisplay*, unsigned long, int, int, int, int) { return false; }
void x11_sync(_XDisplay*) {}
bool x11_supports(_XDisplay*, const char*) { return false; }
void x11_ask_frame(SDL_Window*) {}
unsigned long x11_frame_event(const SDL_SysWMmsg*) { return 0; }
unsigned long x11_destroyed_event(const SDL_SysWMmsg*) { return 0; }
unsigned long x11_key_event(const SDL_SysWMmsg*, bool&) { return 0; }
bool x11_pointer_event(const SDL_SysWMmsg*, int&, int&, int&, int&, bool&) { return false; }
bool x11_window_exists(_XDisplay*, unsigned long) { return true; }
bool x11_manager_names_itself(_XDisplay*) { return false; }
bool x11_frame_of(SDL_Window*, int& left, int& top, int& right, int& bottom, int) {
  left = top = right = bottom = 0;
  return false;
}
int x11_connection_number(_XDisplay*) { return -1; }
unsigned long x11_adopt_windows(_XDisplay*, unsigned long, int, std::vector<unsigned long>&) { return 0; }
bool x11_events_queued(_XDisplay*) { return false; }
bool x11_place_client_area(SDL_Window*) { return false; }
bool x11_move_client_area(SDL_Window*, int, int) { return false; }
void x11_set_old_style_name(SDL_Window*, const char*) {}
#endif
