// What a window system back end does for the platform layer: native
// windows, their placement and style, display modes, drawing a frame, and
// turning its events into posted messages (see message.h). SDL2 provides
// one (platform/sdl2/), the test back end another (platform/testing/).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/geometry.h"
#include "platform/message.h"

class Image;

struct DisplayMode {
  int32_t width = 0;
  int32_t height = 0;
  int32_t bits = 0;
  bool operator==(const DisplayMode&) const = default;
};

class WindowSystem {
public:
  virtual ~WindowSystem() = default;

  // A hidden native window whose client area is at (x, y) with the given
  // size; 0, with the system's text in `error`, when none could be made.
  virtual WindowHandle CreateNative(const std::string& title, int32_t x, int32_t y,
                                    int32_t width, int32_t height, uint32_t style,
                                    std::string& error) = 0;
  virtual void DestroyNative(WindowHandle window) = 0;
  // Showing a hidden window returns once the system has painted it (or
  // gave up), its first messages queued.
  virtual void Show(WindowHandle window, bool show) = 0;
  virtual void Minimize(WindowHandle window) = 0;
  virtual void SetTitle(WindowHandle window, const std::string& title) = 0;
  // Decorations follow the style: a caption gets a frame, a popup none.
  virtual void SetStyle(WindowHandle window, uint32_t style, uint32_t ex_style) = 0;
  // Moves and sizes the client area.
  virtual void SetPlacement(WindowHandle window, int32_t x, int32_t y, int32_t width,
                            int32_t height) = 0;
  virtual Rect GetPlacement(WindowHandle window) = 0;

  virtual DisplayMode DesktopMode() = 0;
  // False for a driver that shows nothing (a headless run): its screen is
  // a pretence that no window needs to fit.
  virtual bool ShowsWindows() { return true; }
  // The part of the screen that windows may take (panels left out).
  virtual Rect UsableArea() {
    const DisplayMode desktop = DesktopMode();
    return Rect{0, 0, desktop.width, desktop.height};
  }
  // The frame the window manager puts, or will put, around the window;
  // none without one.
  virtual WindowFrame FrameOf(WindowHandle window) {
    (void)window;
    return WindowFrame{};
  }
  virtual std::vector<DisplayMode> DisplayModes() = 0;
  // Takes the screen in the given mode; false, with the system's text, when
  // the mode cannot be set.
  virtual bool EnterFullScreen(WindowHandle window, const DisplayMode& mode, std::string& error) = 0;
  virtual void LeaveFullScreen(WindowHandle window) = 0;

  // Draws a picture of 32-bit B, G, R, x pixels (alpha ignored) into the
  // client area: at (0, 0) unscaled, or stretched into `target` with the
  // rest of the client area black. False when the frame was dropped.
  virtual bool Present(WindowHandle window, const uint8_t* pixels, int32_t width, int32_t height,
                       int32_t pitch, const Rect* target) = 0;
  // Lends the window's own pixels to `image` (a picture of the client area's
  // size), the picture copied in, so that what is drawn into it is presented
  // without a copy; false when they cannot be lent. Before those pixels
  // change or go, the image gets memory of its own with the same picture.
  virtual bool Lend(WindowHandle window, Image& image) {
    (void)window;
    (void)image;
    return false;
  }

  // Posts the messages of every pending event; when they bring none, waits
  // up to wait_ms (negative: without limit) for the first event that brings
  // one. A pending close request (below) becomes WM_CLOSE for every window
  // here.
  virtual void PollEvents(int32_t wait_ms) = 0;
  // Raises the close request when a close waits in the event queue; takes
  // nothing from it. For code that holds the main thread for long.
  virtual void LookForClose() {}
  // For the main thread held while a helper program (process group
  // `helper`) shows a dialog for `owner`, about every 50 ms: redraws what the
  // system uncovered of the windows from the frames last presented (those
  // requests are taken from the event queue), and makes the helper's windows
  // that belong to no window belong to `owner`, so that they stay above it.
  // The player's input to the windows is dropped: they are under a modal
  // dialog.
  virtual void ServeDialog(WindowHandle owner, int helper) {
    (void)owner;
    (void)helper;
  }
  // After a helper's dialog: the input that reached the windows while it
  // was up is dropped, as ServeDialog drops it meanwhile.
  virtual void EndDialog() {}
  // The window's number as other programs name it (an X window id), for a
  // helper's option that names its parent window; 0 for none.
  virtual uint64_t NativeId(WindowHandle window) {
    (void)window;
    return 0;
  }
  // The cursor in client coordinates of the window.
  virtual bool CursorPosition(WindowHandle window, int32_t& x, int32_t& y) = 0;
  virtual bool IsKeyDown(uint32_t virtual_key) = 0;
};

// A close asked for outside the message flow (SIGINT, SIGTERM, SIGHUP, or
// the window's close seen while a script held the main thread), pending
// until the window system turns it into WM_CLOSE. Raising it is
// async-signal-safe.
void request_close() noexcept;
bool close_requested() noexcept;
void clear_close_request() noexcept;
// From this call until the process exits, SIGINT, SIGTERM and SIGHUP
// request a close instead of ending the program, and SIGXFSZ and SIGPIPE
// are ignored (a write past a file-size limit fails as one to a full disk
// does, one to a pipe whose reader has gone with EPIPE): call it
// first in main, so no moment of the run, from start-up to the last exit
// code, is left to the default action. The SDL back end's Init calls it too.
void install_close_signals();
// The last resort for a close signal the game cannot act on (its main
// thread held inside the window system, as by a window a manager never
// maps): from the first close signal, the process ends with status 1 and a
// line on stderr after `seconds`, unless disarm_close_deadline() came first.
// 0 sets none.
void set_close_deadline(unsigned seconds);
void disarm_close_deadline();
// The end of a pipe that gets a byte for every close signal, for a back end
// whose waits must wake at one; -1 without one.
int close_signal_fd();
// For code that holds the main thread a while without pumping (a movie's
// wait, the close's owner in the shell): whether a close is pending, the
// event queue looked at for one. A look costs a round trip to the window
// system: callers space them.
bool close_pending();

// The back end chosen at start-up (tests install their own); null: none.
void set_window_system(WindowSystem* system);
WindowSystem* window_system();
