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

private:
  // Takes the largest presentation the screen holds, saying so in the log
  // when it is not the usual window.
  void StartFitted();
  // Follows the modifier keys through the queue's key messages.
  void TrackModifiers(const Message& message);

  bool accelerators_ = false;
  uint32_t modifiers_ = 0;
  uint32_t ctrl_presses_ = 0;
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
