// The main window (see main_window.h).
#include "platform/main_window.h"

#include "graphics/image.h"
#include "platform/downscale.h"
#include "platform/window_system.h"

intptr_t XWindow::WndProc(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  if (message >= WM_MOUSEFIRST && message <= WM_MOUSEHWHEEL) {
    int32_t x = low_word(static_cast<uintptr_t>(lparam));
    int32_t y = high_word(static_cast<uintptr_t>(lparam));
    if (draw.MapPoint(x, y)) lparam = make_lparam(x, y);
  }
  switch (message) {
    case WM_CREATE:
      if (const auto* cs = reinterpret_cast<const CreateStruct*>(lparam)) {
        saved_x_ = cs->x;
        saved_y_ = cs->y;
        saved_width_ = cs->cx;
        saved_height_ = cs->cy;
        saved_style_ = cs->style;
      }
      draw.Attach(window, 1280, 720);
      sound.Init(window);  // no device: the handler's failure, the window still comes
      break;
    case WM_DESTROY:
      video.Stop();
      draw.Detach();
      sound.Term();
      break;
    case WM_MOVE:
      if (!full_screen_ && window_system()) {
        Rect r = window_system()->GetPlacement(window);
        saved_x_ = r.left;
        saved_y_ = r.top;
      }
      break;
    case WM_ACTIVATE:
      if (high_word(wparam)) video.Stop();
      break;
    case WM_PAINT:
      if (video.Repaint(window)) return 0;
      break;
    case WM_DISPLAYCHANGE:
      video.DisplayModeChanged();
      break;
  }
  return Window::WndProc(window, message, wparam, lparam);
}

void XWindow::Present(const Image& frame) {
  if (!small_) {
    draw.Present(frame);
    return;
  }
  Image reduced;
  try {
    reduced.Create(4, 1024, 576);
  } catch (...) {
    return;  // out of memory: the frame is dropped
  }
  if (downscale_image(reduced, frame)) draw.Present(reduced);
}

void XWindow::SetSmall(bool on) {
  small_ = on;
  SetFullScreen(false);
  int32_t width = on ? 1024 : 1280, height = on ? 576 : 720;
  // The frame is the window manager's, outside the client area: the outer
  // size is the client size.
  saved_width_ = width;
  saved_height_ = height;
  if (WindowSystem* system = window_system(); system && handle)
    system->SetPlacement(handle, saved_x_, saved_y_, saved_width_, saved_height_);
  draw.Attach(handle, width, height);
}

WindowFit XWindow::Fit() {
  WindowSystem* system = window_system();
  if (!system || !handle || !system->ShowsWindows()) return WindowFit::kWindow;
  // Judged once, as the window first shows: a screen the run started on
  // keeps its presentation, and a frame is asked of the window manager once.
  if (!fit_known_) {
    const DisplayMode screen = system->DesktopMode();
    fit_ = fit_window(system->UsableArea(), screen.width, screen.height, LastFrame());
    fit_known_ = true;
  }
  return fit_;
}

WindowFit XWindow::LargestWindow() {
  WindowSystem* system = window_system();
  if (!system || !handle || !system->ShowsWindows()) return WindowFit::kWindow;
  return largest_window(system->UsableArea(), LastFrame());
}

bool XWindow::FrameChanged() {
  WindowSystem* system = window_system();
  // Full screen has no frame to learn from.
  if (full_screen_ || !system || !handle) return false;
  const WindowFrame before = frame_;
  frame_ = system->FrameOf(handle);
  frame_known_ = true;
  if (frame_ == before) return false;
  fit_known_ = false;
  return true;
}

WindowFrame XWindow::LastFrame() {
  // Full screen has no frame: the one the window had is the one it gets back.
  if (!frame_known_ && !full_screen_ && window_system() && handle) {
    frame_ = window_system()->FrameOf(handle);
    frame_known_ = true;
  }
  return frame_;
}

void XWindow::CentreOnScreen() {
  WindowSystem* system = window_system();
  if (!system || !handle || full_screen_) return;
  centre_client(system->UsableArea(), LastFrame(), saved_width_, saved_height_, saved_x_, saved_y_);
  system->SetPlacement(handle, saved_x_, saved_y_, saved_width_, saved_height_);
}

void XWindow::KeepOnScreen() {
  WindowSystem* system = window_system();
  if (!system || !handle || full_screen_ || !system->ShowsWindows()) return;
  if (!lies_whole(system->UsableArea(), LastFrame(), SavedPlacement())) CentreOnScreen();
}

void XWindow::SetFullScreen(bool on) {
  if (on == full_screen_) return;
  video.Stop();
  WindowSystem* system = window_system();
  if (on && system && handle) {
    full_screen_ = true;  // first, so WM_MOVE leaves the saved placement alone
    try {
      DisplayMode screen = system->DesktopMode();
      system->SetStyle(handle, WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, WS_EX_TOPMOST);
      system->SetPlacement(handle, 0, 0, screen.width, screen.height);
      draw.Expand(desktop_mode_);
      return;
    } catch (...) {
      // Already logged; back to the window.
    }
  }
  BackToWindow();
}

void XWindow::BackToWindow() {
  full_screen_ = false;
  draw.Restore();
  if (WindowSystem* system = window_system(); system && handle) {
    system->SetStyle(handle, saved_style_ | WS_VISIBLE, 0);
    system->SetPlacement(handle, saved_x_, saved_y_, saved_width_, saved_height_);
  }
}

void XWindow::SetDesktopMode(bool on) {
  if (on == desktop_mode_) return;
  desktop_mode_ = on;
  if (!full_screen_) return;
  try {
    video.Stop();
    draw.Expand(desktop_mode_);
  } catch (...) {
    SetFullScreen(false);
  }
}

bool XWindow::PlayVideo(const char* file) {
  try {
    video.Play(handle, file, &draw);
    return true;
  } catch (...) {
    return false;
  }
}

void XWindow::StopVideo() { video.Stop(); }
bool XWindow::IsVideoPlaying() { return video.IsPlaying(); }
void XWindow::WaitVideo(uint32_t ms) { video.Wait(ms); }
