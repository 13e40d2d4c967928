// The SDL2 window system: native windows, display modes, frames drawn
// through the window surface (a plain copy when the pixel formats agree,
// a scaled blit into a letterbox, or nothing at all for the picture that
// the surface's pixels are lent to) and SDL events turned into messages.
// SIGINT, SIGTERM, SIGHUP and the window manager's close all become
// WM_CLOSE, so shutdown still writes its files; a signal wakes an event wait
// at once. Dropped files are disabled.
#pragma once
#include <thread>

#include "graphics/image.h"
#include "platform/window_system.h"

union SDL_Event;
struct SDL_Surface;
struct _XDisplay;

// Without a session bus (none named in the environment, none at the
// systemd user bus's socket), libdbus would run dbus-launch for SDL's D-Bus
// set-up, a fork and exec that finds nothing (and where dbus-launch is
// installed, a bus daemon started for one program). This names no usable
// bus instead, for the whole process; with a bus it changes nothing. Call
// it before any other thread starts: it sets the environment.
void skip_absent_session_bus();

class SdlWindowSystem : public WindowSystem {
public:
  // Opens SDL's video; false, with SDL's text, when there is no display.
  // Unless SDL_VIDEODRIVER names one, a driver that shows no window (SDL's
  // offscreen or dummy fallback) counts as no display.
  bool Init(std::string& error);
  ~SdlWindowSystem() override;

  WindowHandle CreateNative(const std::string& title, int32_t x, int32_t y, int32_t width,
                            int32_t height, uint32_t style, std::string& error) override;
  void DestroyNative(WindowHandle window) override;
  void Show(WindowHandle window, bool show) override;
  void Minimize(WindowHandle window) override;
  void SetTitle(WindowHandle window, const std::string& title) override;
  void SetStyle(WindowHandle window, uint32_t style, uint32_t ex_style) override;
  void SetPlacement(WindowHandle window, int32_t x, int32_t y, int32_t width, int32_t height) override;
  Rect GetPlacement(WindowHandle window) override;
  DisplayMode DesktopMode() override;
  bool ShowsWindows() override;
  Rect UsableArea() override;
  WindowFrame FrameOf(WindowHandle window) override;
  std::vector<DisplayMode> DisplayModes() override;
  bool EnterFullScreen(WindowHandle window, const DisplayMode& mode, std::string& error) override;
  void LeaveFullScreen(WindowHandle window) override;
  bool Present(WindowHandle window, const uint8_t* pixels, int32_t width, int32_t height,
               int32_t pitch, const Rect* target) override;
  bool Lend(WindowHandle window, Image& image) override;
  void PollEvents(int32_t wait_ms) override;
  void LookForClose() override;
  void ServeDialog(WindowHandle owner, int helper) override;
  void EndDialog() override;
  uint64_t NativeId(WindowHandle window) override;
  bool CursorPosition(WindowHandle window, int32_t& x, int32_t& y) override;
  bool IsKeyDown(uint32_t virtual_key) override;

private:
  // Pumps SDL once and translates what it queued; whether there was any.
  bool Drain();
  // Waits on the X connection (and the signal waker) up to wait_ms
  // (negative: no limit), not at all while Xlib holds unread events;
  // whether anything may have come.
  bool WaitForInput(int32_t wait_ms);
  void Translate(const SDL_Event& event);
  // Whether a key event is of a key held since a dialog ended (its release
  // ends that), to be dropped.
  bool HeldUnderDialog(const SDL_Event& event);
  void CloseAll();
  // After a window lost the focus: a full-screen window is iconified when
  // another program has the keyboard now.
  void FocusLost();
  // The focus back on a window that gave way and was not restored from an
  // icon (the manager iconified nothing): full screen again.
  void ComeBack(WindowHandle window);
  // The helper's shown dialog made to fit the screen and given the
  // keyboard, a step a round, until it has it.
  void SettleDialog();
  // Gives the picture that has the surface's pixels memory of its own again;
  // before anything that may free or resize the surface.
  void TakeBack();
  void Post(WindowHandle window, uint32_t message, uintptr_t wparam = 0, intptr_t lparam = 0);
  // Before a window is destroyed: one another program destroyed already is
  // marked gone, and SDL's requests about it are not made.
  void Forget(WindowHandle window);

  bool initialised_ = false;
  std::vector<WindowHandle> windows_;
  // A window was gone: SDL's own end, which would wait on it, is skipped.
  bool abandoned_ = false;
  // Turns the signal handler's pipe byte into an SDL event that ends a wait.
  std::thread signal_waker_;
  uint32_t wake_event_ = 0;  // the SDL event it pushes
  // Also set by the waker: a wait on the X connection does not see SDL's queue.
  int wake_fd_ = -1;
  // Set once to end the waker.
  int stop_waker_fd_ = -1;
  // Counts what was posted: a wait ends at the first message, not at an
  // event that brought none.
  uint64_t posted_ = 0;
  // The X display the windows are on and its connection; null and -1 for
  // other drivers, whose waits are SDL's own.
  _XDisplay* x_display_ = nullptr;
  int x_connection_ = -1;
  // The helper whose windows ServeDialog looks for, the windows it has
  // looked at already, and whether the helper's window was found (the
  // search ends there: a helper's further windows belong to its first).
  int dialog_helper_ = 0;
  std::vector<unsigned long> dialog_seen_;
  unsigned long dialog_found_ = 0;  // the helper's X window once shown
  bool dialog_ready_ = false;  // shown whole with the keyboard
  int dialog_asked_ = 0;  // the round its first activation went out
  int dialog_fits_ = 0;  // changes made to fit it; 2 once it fits (a manager may refuse them)
  int dialog_rounds_ = 0;
  WindowHandle dialog_owner_ = 0;
  int dialog_hidden_looks_ = 0;  // looks in a row that saw the manager hide it
  WindowHandle dialog_left_full_screen_ = 0;  // left full screen for the dialog
  WindowHandle gave_way_ = 0;  // minimised for another program, not shown again by SDL yet
  std::vector<int32_t> held_under_dialog_;  // SDL key codes, until released
  std::vector<WindowHandle> dialog_minimised_;  // iconified before the dialog
  WindowHandle exposed_ = 0;  // the window last painted by the system
  // X's own word on the key event SDL translates next: its window, and
  // whether Alt was held (0: a key SDL made up itself).
  unsigned long keyed_ = 0;
  bool keyed_alt_ = false;
  // The pointer on the screen at X's last pointer event, and whether that
  // event was a crossing where the pointer stayed put (a window moved), with
  // the place in the window where SDL's motion for it, if any, comes.
  int pointer_x_ = -1, pointer_y_ = -1;
  bool pointer_still_ = false;
  int still_x_ = 0, still_y_ = 0;
  std::vector<WindowHandle> frames_asked_;  // whose frame was asked for once
  const SDL_Surface* populated_ = nullptr;  // the last surface whose pages were taken at once
  Image lent_;  // shares the store whose buffer borrows the surface's pixels
  WindowHandle lent_window_ = 0;
};

// The virtual key of an SDL key code; 0 for keys the engine has no use for.
uint32_t virtual_key_of(int32_t sdl_key);
