// The X server's view of the windows (see x_windows.h).
#include "tests/support/x_windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <vector>

namespace test {

namespace {

// The display is kept as void*, so this cast is done in each method.
Display* as_display(void* d) { return static_cast<Display*>(d); }

// The last error code seen by note_error, reset and read by quietly; returning 0 lets Xlib carry
// on instead of exiting.
int last_error = 0;
int note_error(Display*, XErrorEvent* e) {
  last_error = e->error_code;
  return 0;
}

// Runs f with X errors noted, not fatal: the windows asked about belong to
// other clients and may go at any moment.
template <typename F>
int quietly(Display* display, F f) {
  // The first XSync flushes earlier requests so their errors are not counted here; the second
  // makes f's errors arrive before the old handler comes back. The result is 0 when none came.
  XSync(display, False);
  last_error = 0;
  XErrorHandler previous = XSetErrorHandler(note_error);
  f();
  XSync(display, False);
  XSetErrorHandler(previous);
  return last_error;
}

// Takes the struts of the docks (bars) in the tree under `window` off the
// box: a manager that publishes no work area (i3) still keeps them clear.
void strip_struts(Display* display, Window window, int depth, XBox& box) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // The partial strut is tried first and the loop breaks at the first valid one; only four values
  // are asked for (left, right, top, bottom), so the partial's start and end values are not read.
  for (const char* name : {"_NET_WM_STRUT_PARTIAL", "_NET_WM_STRUT"}) {
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 4, False, XA_CARDINAL, &type,
                           &format, &count, &after, &data) == Success &&
        data && format == 32 && count == 4) {
      const auto* v = reinterpret_cast<const unsigned long*>(data);
      const int right = box.x + box.width, bottom = box.y + box.height;
      const int screen_w = DisplayWidth(display, DefaultScreen(display));
      const int screen_h = DisplayHeight(display, DefaultScreen(display));
      // Each strut shrinks the box from its edge: on a 1920x1080 screen a top strut of 30 gives y
      // = 30 and height = min(1080, 1080 - 0) - 30 = 1050.
      box.x = std::max(box.x, static_cast<int>(v[0]));
      box.y = std::max(box.y, static_cast<int>(v[2]));
      box.width = std::min(right, screen_w - static_cast<int>(v[1])) - box.x;
      box.height = std::min(bottom, screen_h - static_cast<int>(v[3])) - box.y;
      XFree(data);
      data = nullptr;
      break;
    }
    if (data) XFree(data);
    data = nullptr;
  }
  // The search stops three levels below the root, where a dock sits under a reparenting manager's
  // frame.
  if (depth == 3) return;
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int n = 0;
  if (XQueryTree(display, window, &root, &parent, &children, &n) && children)
    for (unsigned int i = 0; i < n; ++i) strip_struts(display, children[i], depth + 1, box);
  if (children) XFree(children);
}

}  // namespace

XWindows::XWindows(const std::string& display) : display_(XOpenDisplay(display.c_str())) {}

XWindows::~XWindows() {
  // Closes the display only when XOpenDisplay returned one.
  if (display_) XCloseDisplay(as_display(display_));
}

XBox XWindows::Screen() {
  Display* d = as_display(display_);
  return XBox{0, 0, DisplayWidth(d, DefaultScreen(d)), DisplayHeight(d, DefaultScreen(d))};
}

XBox XWindows::Usable() {
  Display* d = as_display(display_);
  XBox box = Screen();
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  bool workarea_found = false;
  // The first four values are the first desktop's x, y, width and height; when they are present,
  // struts are not looked at.
  if (XGetWindowProperty(d, DefaultRootWindow(d), XInternAtom(d, "_NET_WORKAREA", False), 0, 4, False, XA_CARDINAL,
                         &type, &format, &count, &after, &data) == Success &&
      data && format == 32 && count >= 4) {
    const auto* v = reinterpret_cast<const unsigned long*>(data);
    box = XBox{static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]), static_cast<int>(v[3])};
    workarea_found = true;
  }
  if (data) XFree(data);
  // The struts are collected through quietly, since other clients' windows may vanish during the
  // walk.
  if (!workarea_found) quietly(d, [&] { strip_struts(d, DefaultRootWindow(d), 0, box); });
  return box;
}

XBox XWindows::Client(unsigned long window) {
  Display* d = as_display(display_);
  XBox box;
  quietly(d, [&] {
    XWindowAttributes a{};
    Window child = 0;
    int x = 0, y = 0;
    // Translating the window's origin to the root gives the inside position on screen; the box
    // holds the client area, without border or frame.
    if (XGetWindowAttributes(d, window, &a) &&
        XTranslateCoordinates(d, window, DefaultRootWindow(d), 0, 0, &x, &y, &child))
      box = XBox{x, y, a.width, a.height};
  });
  return box;
}

unsigned long XWindows::TopLevel(unsigned long window) {
  Display* d = as_display(display_);
  const Window root = DefaultRootWindow(d);
  Window at = window;
  // Climbs parents until the parent is the root, so the result is the root's child that contains
  // the window, which can be a manager's frame; any X error gives 0.
  const int error = quietly(d, [&] {
    for (;;) {
      Window r = 0, parent = 0;
      Window* children = nullptr;
      unsigned int n = 0;
      if (!XQueryTree(d, at, &r, &parent, &children, &n)) {
        at = 0;
        return;
      }
      if (children) XFree(children);
      if (parent == root || parent == 0) return;
      at = parent;
    }
  });
  return error ? 0 : at;
}

XBox XWindows::Outer(unsigned long window) {
  Display* d = as_display(display_);
  XBox box;
  quietly(d, [&] {
    XWindowAttributes a{};
    if (XGetWindowAttributes(d, window, &a))
      box = XBox{a.x, a.y, a.width + 2 * a.border_width, a.height + 2 * a.border_width};
  });
  return box;
}

bool XWindows::Viewable(unsigned long window) {
  Display* d = as_display(display_);
  bool viewable = false;
  quietly(d, [&] {
    XWindowAttributes a{};
    viewable = XGetWindowAttributes(d, window, &a) && a.map_state == IsViewable;
  });
  return viewable;
}

unsigned long XWindows::ShownOfClass(const std::string& name) {
  Display* d = as_display(display_);
  unsigned long found = 0;
  quietly(d, [&] {
    // Depth-first search with an explicit stack that stops at the first viewable window whose
    // class, not its instance name, equals name.
    std::vector<Window> open{DefaultRootWindow(d)};
    while (!open.empty() && !found) {
      const Window w = open.back();
      open.pop_back();
      XClassHint hint{};
      if (XGetClassHint(d, w, &hint)) {
        if (hint.res_class && name == hint.res_class) {
          XWindowAttributes a{};
          if (XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable) found = w;
        }
        if (hint.res_name) XFree(hint.res_name);
        if (hint.res_class) XFree(hint.res_class);
      }
      Window r = 0, parent = 0;
      Window* children = nullptr;
      unsigned int n = 0;
      if (XQueryTree(d, w, &r, &parent, &children, &n) && children) {
        open.insert(open.end(), children, children + n);
        XFree(children);
      }
    }
  });
  return found;
}

unsigned long XWindows::MakeFixedWindow(int width, int height) {
  Display* d = as_display(display_);
  const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 100, 100, static_cast<unsigned>(width),
                                       static_cast<unsigned>(height), 0, 0, 0);
  XSizeHints* hints = XAllocSizeHints();
  // Equal minimum and maximum sizes ask the manager not to resize the window; XSync makes it exist
  // on the server before its id is returned.
  hints->flags = PMinSize | PMaxSize | PPosition;
  hints->min_width = hints->max_width = width;
  hints->min_height = hints->max_height = height;
  XSetWMNormalHints(d, w, hints);
  XFree(hints);
  XStoreName(d, w, "probe");
  XMapWindow(d, w);
  XSync(d, False);
  return w;
}

void XWindows::Destroy(unsigned long window) {
  Display* d = as_display(display_);
  quietly(d, [&] { XDestroyWindow(d, window); });
}

unsigned long XWindows::TopmostAt(int x, int y) {
  Display* d = as_display(display_);
  unsigned long found = 0;
  quietly(d, [&] {
    Window r = 0, parent = 0;
    Window* children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &r, &parent, &children, &n)) return;
    // Bottom to top: the last one over the point is in front.
    for (unsigned int i = 0; i < n; ++i) {
      XWindowAttributes a{};
      // InputOnly windows draw nothing, so they never count as the one on top.
      if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable || a.c_class == InputOnly) continue;
      const XBox box{a.x, a.y, a.width + 2 * a.border_width, a.height + 2 * a.border_width};
      if (box.Contains(x, y)) found = children[i];
    }
    if (children) XFree(children);
  });
  return found;
}

unsigned long XWindows::KeyboardTopLevel() {
  Display* d = as_display(display_);
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(d, &focus, &revert);
  // No focus gives 0; PointerRoot or the root means focus follows the pointer, so the top window
  // under the pointer is taken.
  if (focus == None) return 0;
  if (focus != PointerRoot && focus != DefaultRootWindow(d)) return TopLevel(focus);
  Window root = 0, child = 0;
  int rx = 0, ry = 0, wx = 0, wy = 0;
  unsigned int mask = 0;
  if (!XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rx, &ry, &wx, &wy, &mask)) return 0;
  return TopmostAt(rx, ry);
}

bool XWindows::ManagerRunning() {
  Display* d = as_display(display_);
  // Only looked at: taking the redirect to see whether it is free would
  // refuse it to a manager starting meanwhile.
  XWindowAttributes root{};
  // Only one client can select SubstructureRedirect on the root, and all_event_masks combines
  // every client's mask, so the bit shows a manager holds it.
  return XGetWindowAttributes(d, DefaultRootWindow(d), &root) && (root.all_event_masks & SubstructureRedirectMask);
}

bool XWindows::ManagerNamed() {
  Display* d = as_display(display_);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // Only that the root names one window is checked; that window is not looked up.
  const bool named = XGetWindowProperty(d, DefaultRootWindow(d), XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False), 0,
                                        1, False, XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
                     data && count == 1;
  if (data) XFree(data);
  return named;
}

}  // namespace test
