// A visible 1280 x 720 window on SDL's window system with its display, for
// the time of one benchmark, inside the window base's unit and any other
// units named. Without video, window.handle stays 0 and error says why.
#pragma once
#include <initializer_list>
#include <optional>
#include <string>

#include "platform/display.h"
#include "platform/sdl2/sdl_window_system.h"
#include "platform/window.h"
#include "tests/support/units.h"

namespace bench {

class PlainWindow : public Window {
public:
  intptr_t OnMessage(WindowHandle w, uint32_t m, uintptr_t wp, intptr_t lp) override {
    return default_window_proc(w, m, wp, lp);
  }
};

struct BenchWindow {
  explicit BenchWindow(std::initializer_list<Module> more_units = {}) {
    if (!system.Init(error)) return;
    set_window_system(&system);
    std::vector<Module> rows = {kWindowUnit};
    rows.insert(rows.end(), more_units.begin(), more_units.end());
    units.emplace(rows);
    Window::Option o;
    o.style = WS_CAPTION | WS_VISIBLE;
    o.x = o.y = 0;
    o.Adjust(1280, 720);
    window.Create(o);
    draw.Attach(window.handle, 1280, 720);
  }
  ~BenchWindow() {
    if (window.handle) destroy_window(window.handle);
    units.reset();
    set_window_system(nullptr);
  }
  BenchWindow(const BenchWindow&) = delete;
  BenchWindow& operator=(const BenchWindow&) = delete;
  // Handles whatever the window system has queued.
  void pump() {
    Message m;
    while (peek_message(m) && get_message(m)) dispatch_message(m);
  }
  std::string error;
  SdlWindowSystem system;
  std::optional<test::Units> units;
  PlainWindow window;
  XDraw draw;
};

}  // namespace bench
