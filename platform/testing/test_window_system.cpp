// The test back end (see test_window_system.h).
#include "platform/testing/test_window_system.h"

#include <cstring>

#include "platform/window.h"

// Never fails and leaves `error` untouched. Handles count up from next_, so the first window is
// 0x100 and the next 0x101. The record starts hidden and not minimized, with the client area set
// as asked.
WindowHandle TestWindowSystem::CreateNative(const std::string& title, int32_t x, int32_t y,
                                            int32_t width, int32_t height, uint32_t style,
                                            std::string& error) {
  WindowHandle h = next_++;
  NativeWindow& w = windows[h];
  w.title = title;
  w.client = Rect{x, y, width, height};
  w.style = style;
  return h;
}

// Posts a deactivation rather than sending it, so Window::WndProc clears `active` only when the
// pump dispatches the message.
void TestWindowSystem::Minimize(WindowHandle window) {
  windows[window].minimized = true;
  post_message(Message{window, WM_ACTIVATE, static_cast<uintptr_t>(make_lparam(WA_INACTIVE, 1)), 0});
}

void TestWindowSystem::SetStyle(WindowHandle window, uint32_t style, uint32_t ex_style) {
  windows[window].style = style;
  windows[window].ex_style = ex_style;
}

// Every call counts, even an unchanged one. WM_MOVE is sent at once only when the origin moves:
// going from (0,0,640,480) to (0,0,800,600) sends nothing.
void TestWindowSystem::SetPlacement(WindowHandle window, int32_t x, int32_t y, int32_t w, int32_t h) {
  ++placements;
  Rect old = windows[window].client;
  windows[window].client = Rect{x, y, w, h};
  if (old.left != x || old.top != y) send_message(window, WM_MOVE, 0, make_lparam(x, y));
}

// On refusal the record is left exactly as it was; on success the client area becomes the mode's
// size at the origin.
bool TestWindowSystem::EnterFullScreen(WindowHandle window, const DisplayMode& mode,
                                       std::string& error) {
  if (refuse_full_screen) {
    error = "refused";
    return false;
  }
  NativeWindow& w = windows[window];
  w.full_screen = true;
  w.mode = mode;
  w.client = Rect{0, 0, mode.width, mode.height};
  return true;
}

// Only the mode is cleared; the client area keeps the full-screen size until the next
// SetPlacement.
void TestWindowSystem::LeaveFullScreen(WindowHandle window) {
  windows[window].full_screen = false;
  windows[window].mode = DisplayMode{};
}

// Copies row by row because `pitch` may exceed width*4. With width 3 and pitch 16, each row copies
// 12 bytes and skips 4, so `frame` is stored packed.
bool TestWindowSystem::Present(WindowHandle window, const uint8_t* pixels, int32_t width,
                               int32_t height, int32_t pitch, const Rect* target) {
  NativeWindow& w = windows[window];
  w.frame.resize(static_cast<size_t>(width) * height * 4);
  for (int32_t row = 0; row < height; ++row)
    std::memcpy(w.frame.data() + static_cast<size_t>(row) * width * 4,
                pixels + static_cast<size_t>(row) * pitch, static_cast<size_t>(width) * 4);
  w.frame_width = width;
  w.frame_height = height;
  w.target = target ? *target : Rect{0, 0, width, height};
  ++w.presented;
  return true;
}

// Unlike the other methods, an unknown window gives false instead of adding a record. With the
// cursor at (150,120) and the client at (100,100), the result is (50,20).
bool TestWindowSystem::CursorPosition(WindowHandle window, int32_t& x, int32_t& y) {
  auto it = windows.find(window);
  if (it == windows.end()) return false;
  x = cursor_x - it->second.client.left;
  y = cursor_y - it->second.client.top;
  return true;
}
