// Whether a window manager runs, as the root's desktop hints say, on a real
// X server: a killed manager's mark must not pass for one (the game would
// wait for frames nobody gives and hide itself for nobody).
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "platform/sdl2/x11_connection.h"
#include "tests/support/xvfb.h"

namespace {

void set_check(Display* display, Window on, Window names) {
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
  XChangeProperty(display, on, check, XA_WINDOW, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&names), 1);
}

TEST(X11Manager, OnlyAWindowThatNamesItselfIsAManagers) {
  test::Xvfb server("1024x600x24");
  ASSERT_TRUE(server.running()) << "Xvfb could not be started";
  Display* display = XOpenDisplay(server.display().c_str());
  ASSERT_NE(display, nullptr);
  const Window root = DefaultRootWindow(display);
  const auto make = [&] { return XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0); };
  EXPECT_FALSE(x11_manager_names_itself(display)) << "a bare root";

  const Window gone = make();
  set_check(display, gone, gone);
  XDestroyWindow(display, gone);
  const Window silent = make();
  const Window other = make();
  const Window pointing = make();
  set_check(display, pointing, other);
  const Window own = make();
  set_check(display, own, own);
  const struct {
    const char* what;
    Window named;
    bool manager;
  } cases[] = {
      {"a manager killed, its window gone", gone, false},
      {"a window that names nothing", silent, false},
      {"a window that names another", pointing, false},
      {"a window that names itself", own, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    set_check(display, root, c.named);
    XSync(display, False);
    EXPECT_EQ(x11_manager_names_itself(display), c.manager);
  }
  XCloseDisplay(display);
}

}  // namespace
