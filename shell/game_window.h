// The game's main window: mouse buttons, the wheel and 26 keys become input
// codes, Alt+Enter and a maximise request toggle full screen, a paint
// presents the screen image, and the window's end posts the quit message.
#pragma once
#include <cstdint>
#include <exception>
#include <string>

#include "platform/main_window.h"
#include "shell/input_codes.h"

class GameWindowI : public XWindow {
public:
  // Builds the accelerators, then creates and shows the 1280 x 720 window,
  // or the small window or full screen where the screen does not hold it;
  // raises "Window::Create" when there is no window to be had.
  void Create();
  // True when the message was a key of the accelerator table: it became the
  // window's command and must be neither translated nor dispatched.
  bool TranslateAccelerator(const Message& message);
  intptr_t OnMessage(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam) override;
  // How often Ctrl has gone down over the window: a press between two looks
  // counts, even when the key is up again by then.
  uint32_t CtrlPresses() const { return ctrl_presses_; }
  // Shows the presentation asked for (screen: 0 a window, 1 full screen in
  // the game's mode, 2 in the desktop's; small: the small window) where the
  // usable area holds it, else the nearest one it holds, and writes what
  // shows into the settings' Screen and Small without storing them: a
  // fallback is for this screen, the player's choice stays theirs. Where the
  // window does not fit, the small window stands for it, but a step up from
  // the small window is full screen, and the first one asked takes the
  // start's fit. Nothing changes when it shows already.
  void ShowFitted(int32_t screen, bool small);
  // Whether the small window shows because the window does not fit, not
  // because it was asked for (Alt+Return from it is the usual full screen).
  bool SmallForFit() const { return small_for_fit_; }

private:
  // Takes the largest presentation the screen holds, saying so in the log
  // when it is not the usual window.
  void StartFitted();
  // Says on stderr which presentation the screen holds instead.
  void SayFit(WindowFit fit);
  // Follows the modifier keys through the queue's key messages.
  void TrackModifiers(const Message& message);
  // The window manager told the window's frame late: the window shown
  // again as it fits with it.
  void Refit();
  // Applies a presentation through the three switches when it differs from
  // the one shown, then keeps the window on the screen; writes the settings.
  void Apply(bool full, bool desktop, bool small);

  bool accelerators_ = false;
  uint32_t modifiers_ = 0;
  uint32_t ctrl_presses_ = 0;
  bool asked_ = false;  // a presentation was asked for since the start
  bool small_for_fit_ = false;
  bool start_shows_ = true;  // what shows is what the start chose
};

// The one main window object, there while the shell's unit runs.
GameWindowI& main_window();
// The main window's handle; 0 while there is none.
WindowHandle main_window_handle();
// Asks the main window to close, when it still exists; false otherwise.
bool post_close_request();
// A failure the game cannot go on from: kept as the run's failure (the exit
// status, the last line on stderr), then the main window is asked to close.
void close_on_failure(const std::exception& e);
