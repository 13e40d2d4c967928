// The test back end: windows that exist only as records, a settable desktop
// and mode list, frames kept for inspection, and events injected by the
// test as posted messages. Time comes from the foundation's tick source.
#pragma once
#include <functional>
#include <map>
#include <vector>

#include "platform/window_system.h"

class TestWindowSystem : public WindowSystem {
public:
  struct NativeWindow {
    std::string title;
    Rect client;
    uint32_t style = 0, ex_style = 0;
    bool visible = false, minimized = false;
    bool full_screen = false;
    DisplayMode mode;
    // The last frame as it reached the screen, and where.
    std::vector<uint8_t> frame;
    int32_t frame_width = 0, frame_height = 0;
    Rect target;
    int presented = 0;
  };

  WindowHandle CreateNative(const std::string& title, int32_t x, int32_t y, int32_t width,
                            int32_t height, uint32_t style, std::string& error) override;
  void DestroyNative(WindowHandle window) override { windows.erase(window); }
  void Show(WindowHandle window, bool show) override { windows[window].visible = show; }
  void Minimize(WindowHandle window) override;
  void SetTitle(WindowHandle window, const std::string& title) override { windows[window].title = title; }
  void SetStyle(WindowHandle window, uint32_t style, uint32_t ex_style) override;
  void SetPlacement(WindowHandle window, int32_t x, int32_t y, int32_t w, int32_t h) override;
  Rect GetPlacement(WindowHandle window) override { return windows[window].client; }
  DisplayMode DesktopMode() override { return desktop; }
  Rect UsableArea() override { return usable.width > 0 ? usable : WindowSystem::UsableArea(); }
  WindowFrame FrameOf(WindowHandle) override {
    ++frame_asks;
    return frame;
  }
  std::vector<DisplayMode> DisplayModes() override { return modes; }
  bool EnterFullScreen(WindowHandle window, const DisplayMode& mode, std::string& error) override;
  void LeaveFullScreen(WindowHandle window) override;
  bool Present(WindowHandle window, const uint8_t* pixels, int32_t width, int32_t height,
               int32_t pitch, const Rect* target) override;
  void PollEvents(int32_t wait_ms) override {
    if (on_poll) on_poll(wait_ms);
  }
  bool CursorPosition(WindowHandle window, int32_t& x, int32_t& y) override;
  bool IsKeyDown(uint32_t key) override { return keys_down.count(key) != 0; }

  DisplayMode desktop{1920, 1080, 32};
  std::vector<DisplayMode> modes{{1920, 1080, 32}, {1280, 720, 32}};
  bool refuse_full_screen = false;
  Rect usable;  // none: the whole desktop
  WindowFrame frame;  // what the window manager says it puts around a window
  int frame_asks = 0;
  int placements = 0;  // SetPlacement calls
  int32_t cursor_x = 0, cursor_y = 0;  // screen coordinates
  std::map<uint32_t, bool> keys_down;
  std::map<WindowHandle, NativeWindow> windows;
  // Called for each poll with its wait: where a test posts what arrives.
  std::function<void(int32_t wait_ms)> on_poll;

private:
  WindowHandle next_ = 0x100;
};
