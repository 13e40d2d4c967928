// The main window: owns the display, the movie player and the sound device,
// opens and closes them with the window, and shows the 1280x720 logical
// screen windowed, in the small 1024x576 window, or full screen (in the
// logical size's mode, or letter-boxed in the widest mode shaped like the
// desktop). Mouse points reach the application in logical coordinates.
// The mode switches never throw: every failure lands in windowed mode.
#pragma once
#include <cstdint>

#include "platform/display.h"
#include "platform/geometry.h"
#include "platform/sound.h"
#include "platform/video.h"
#include "platform/window.h"

class Image;

class XWindow : public Window {
public:
  static constexpr uint32_t kWindowedStyle = WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

  XWindow() = default;

  void Present(const Image& frame);
  void SetSmall(bool on);
  void SetFullScreen(bool on);
  void SetDesktopMode(bool on);

  // The largest presentation the screen holds with the window's frame, as
  // judged the first time it is asked; it holds for the run.
  WindowFit Fit();
  // The largest window the usable area holds with the window's frame as it
  // is known now; kFullScreen when none does.
  WindowFit LargestWindow();
  // The frame of the window, asked of the window manager the first time
  // the window is windowed.
  WindowFrame LastFrame();
  // Reads the frame again after the window manager told of a change (it may
  // tell only after the window shows); whether the windowed window's frame
  // is another now. The start's fit is judged again with it.
  bool FrameChanged();
  // Centres the window with its frame on the screen's usable area.
  void CentreOnScreen();
  // Centres the window when it does not lie whole, frame and all, on the
  // usable area.
  void KeepOnScreen();

  bool PlayVideo(const char* file);
  void StopVideo();
  bool IsVideoPlaying();
  // Waits, presenting the movie's frames as they fall due (main thread).
  void WaitVideo(uint32_t ms);

  intptr_t WndProc(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam) override;

  bool IsFullScreen() const { return full_screen_; }
  bool IsSmall() const { return small_; }
  bool IsDesktopMode() const { return desktop_mode_; }
  Rect SavedPlacement() const { return Rect{saved_x_, saved_y_, saved_width_, saved_height_}; }

  XDraw draw;
  XVideo video;
  XSound sound;

private:
  void BackToWindow();

  bool full_screen_ = false;
  bool desktop_mode_ = false;
  bool small_ = false;
  WindowFrame frame_;
  bool frame_known_ = false;
  WindowFit fit_ = WindowFit::kWindow;
  bool fit_known_ = false;
  uint32_t saved_style_ = 0;
  int32_t saved_x_ = 0, saved_y_ = 0, saved_width_ = 0, saved_height_ = 0;
};
