// The display (see display.h).
#include "platform/display.h"

#include <string>

#include "foundation/error.h"
#include "graphics/image.h"
#include "platform/window_system.h"

namespace {

constexpr uint32_t kModeRefused = 0x88760091;  // the display's "unsupported mode"

// The mode of that size at the first depth the list offers in the order 32,
// 16, 24, then the desktop's.
bool find_mode(DisplayMode& found, int32_t width, int32_t height, int32_t desktop_bits,
               const std::vector<DisplayMode>& modes) {
  for (int32_t bits : {32, 16, 24, desktop_bits})
    for (const DisplayMode& m : modes)
      if (m.width == width && m.height == height && m.bits == bits) {
        found = m;
        return true;
      }
  return false;
}

}  // namespace

void XDraw::Attach(WindowHandle window, int32_t logical_width, int32_t logical_height) {
  window_ = window;
  logical_width_ = logical_width;
  logical_height_ = logical_height;
}

void XDraw::Detach() {
  last_presented_.Release();
  Restore();
}

void XDraw::Expand(bool desktop_mode) {
  if (!window_) logic_error_at("XDraw::Expand", 75);
  Restore();
  WindowSystem* system = window_system();
  if (!system) windows_error_text_at("XDraw::Expand", 79, kModeRefused, "no window system");
  DisplayMode desktop = system->DesktopMode();
  std::vector<DisplayMode> modes = system->DisplayModes();
  int32_t width = logical_width_, height = logical_height_;
  DisplayMode mode;
  // Without a mode of the logical size the desktop's shape serves, letter-boxed,
  // as players of a desktop with a fixed mode (and of X servers) expect.
  if (desktop_mode || !find_mode(mode, width, height, desktop.bits, modes)) {
    width = desktop.width;
    height = desktop.height;
    widest_desktop_shape(width, height, modes);
    if (!find_mode(mode, width, height, desktop.bits, modes)) fatal_error("使用できる画面モードがありません");
  }
  std::string error;
  if (!system->EnterFullScreen(window_, mode, error))
    windows_error_text_at("XDraw::Expand", 89, kModeRefused, error.c_str());
  full_screen_ = true;
  letter_boxed_ = width != logical_width_ || height != logical_height_;
  box_ = letterbox(width, height, logical_width_, logical_height_);
}

void XDraw::Restore() {
  letter_boxed_ = false;
  if (!full_screen_) return;
  full_screen_ = false;
  if (WindowSystem* system = window_system()) system->LeaveFullScreen(window_);
}

void XDraw::Present(const Image& image) {
  WindowSystem* system = window_system();
  if (!window_ || !system || !image.Data() || image.Depth() != 4) return;
  // A picture presented again and again (the screen) is drawn straight into
  // the window's pixels from then on; a passing one is copied.
  const bool again = image.Store() == last_presented_.Store();
  last_presented_ = image;
  if (again && !letter_boxed_ && image.Width() == logical_width_ && image.Height() == logical_height_)
    system->Lend(window_, const_cast<Image&>(image));
  try {
    system->Present(window_, image.Data(), image.Width(), image.Height(), image.Pitch(),
                    letter_boxed_ ? &box_ : nullptr);
  } catch (...) {
    // Already logged; the frame is lost.
  }
}

void XDraw::PresentStretched(const Image& image) {
  WindowSystem* system = window_system();
  if (!window_ || !system || !image.Data() || image.Depth() != 4) return;
  Rect target = letter_boxed_ ? box_ : Rect{0, 0, logical_width_, logical_height_};
  try {
    system->Present(window_, image.Data(), image.Width(), image.Height(), image.Pitch(), &target);
  } catch (...) {
  }
}

bool XDraw::MapPoint(int32_t& x, int32_t& y) const {
  return map_point(x, y, logical_width_, logical_height_, letter_boxed_ ? &box_ : nullptr);
}
