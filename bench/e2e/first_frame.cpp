// The first-frame watcher (see first_frame.h).
#include "bench/e2e/first_frame.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <unistd.h>

namespace bench {

FirstFrame::FirstFrame(const std::string& display) {
  Display* x = XOpenDisplay(display.c_str());
  int error_base = 0;
  if (!x || !XDamageQueryExtension(x, &damage_event_, &error_base) || pipe(stop_pipe_) != 0) {
    if (x) XCloseDisplay(x);
    return;
  }
  // Selected before the program starts: no window is mapped unseen.
  XSelectInput(x, DefaultRootWindow(x), SubstructureNotifyMask);
  XSync(x, False);
  display_ = x;
  thread_ = std::thread([this] { Watch(); });
}

FirstFrame::~FirstFrame() {
  if (thread_.joinable()) {
    const char stop = 'q';
    if (write(stop_pipe_[1], &stop, 1) < 0) {
    }
    thread_.join();
  }
  for (int fd : stop_pipe_)
    if (fd >= 0) close(fd);
  if (display_) XCloseDisplay(static_cast<Display*>(display_));
}

void FirstFrame::Watch() {
  Display* x = static_cast<Display*>(display_);
  // A window that vanishes before its damage record is made is no error.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  pollfd fds[2] = {{ConnectionNumber(x), POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
  while (!seen_) {
    while (XPending(x)) {
      XEvent event;
      XNextEvent(x, &event);
      if (event.type == MapNotify) {
        // The server paints a newly mapped window itself (its background),
        // which is no picture of the program's: that damage comes before
        // the answer to a round trip made right away, and is dropped.
        XDamageCreate(x, event.xmap.window, XDamageReportRawRectangles);
        XSync(x, False);
        XEvent early;
        while (XCheckTypedEvent(x, damage_event_ + XDamageNotify, &early)) {
        }
      } else if (event.type == damage_event_ + XDamageNotify && !seen_) {
        when_ = Now();
        seen_ = true;
      }
    }
    if (seen_ || poll(fds, 2, -1) < 0 || fds[1].revents) return;
  }
}

double FirstFrame::SecondsAfter(double since, double limit) const {
  for (;;) {
    if (seen_) return when_ - since;
    if (Now() - since > limit) return -1;
    usleep(1000);
  }
}

}  // namespace bench
