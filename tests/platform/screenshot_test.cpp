// The real SDL window under Xvfb: a known 1280x720 picture presented in the
// window reaches the screen pixel for pixel, and the small window shows the
// area-averaged 1024x576 picture.
#include <gtest/gtest.h>

#include <cstdlib>

#include "graphics/image.h"
#include "platform/display.h"
#include "platform/downscale.h"
#include "platform/sdl2/sdl_window_system.h"
#include "platform/window.h"
#include "tests/platform/pump.h"
#include "tests/support/units.h"
#include "tests/support/xvfb.h"

using test::pump;

namespace {

class PlainWindow : public Window {
public:
  intptr_t OnMessage(WindowHandle w, uint32_t m, uintptr_t wp, intptr_t lp) override {
    return default_window_proc(w, m, wp, lp);
  }
};

// Every byte differs from its neighbours, and alpha is noise.
Image pattern(int32_t w, int32_t h) {
  Image im;
  im.Create(4, w, h);
  uint8_t* p = im.Data();
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x, p += 4) {
      p[0] = static_cast<uint8_t>(x * 7 + y);
      p[1] = static_cast<uint8_t>(y * 3 + (x >> 4));
      p[2] = static_cast<uint8_t>((x ^ y) * 5);
      p[3] = static_cast<uint8_t>(x * y);
    }
  return im;
}

// Pixels of the picture that differ from the screenshot at its top-left.
int64_t differences(const std::vector<uint8_t>& shot, int32_t screen_width, const Image& im) {
  int64_t bad = 0;
  for (int32_t y = 0; y < im.Height(); ++y)
    for (int32_t x = 0; x < im.Width(); ++x) {
      const uint8_t* s = &shot[(static_cast<size_t>(y) * screen_width + x) * 3];
      const uint8_t* p = im.Data() + static_cast<size_t>(y) * im.Pitch() + x * 4;
      bad += s[0] != p[2] || s[1] != p[1] || s[2] != p[0];
    }
  return bad;
}

TEST(Screenshot, WindowAndSmallWindowShowThePictureExactly) {
  test::Xvfb server("1280x720x24");
  ASSERT_TRUE(server.running()) << "Xvfb could not be started";
  setenv("DISPLAY", server.display().c_str(), 1);
  setenv("SDL_VIDEODRIVER", "x11", 1);
  {
    SdlWindowSystem system;
    std::string error;
    ASSERT_TRUE(system.Init(error)) << error;
    set_window_system(&system);
    test::start_units({kWindowUnit});
    PlainWindow window;
    Window::Option option;
    option.style = WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_VISIBLE;
    option.x = option.y = 0;
    option.Adjust(1280, 720);
    window.Create(option);
    ASSERT_NE(window.handle, 0u);
    XDraw draw;
    draw.Attach(window.handle, 1280, 720);
    Image frame = pattern(1280, 720);

    // The window maps asynchronously: present until the screen shows it.
    int64_t bad = -1;
    for (int attempt = 0; attempt < 50 && bad != 0; ++attempt) {
      pump(50);
      draw.Present(frame);
      auto shot = server.Screenshot(1280, 720);
      ASSERT_FALSE(shot.empty());
      bad = differences(shot, 1280, frame);
    }
    EXPECT_EQ(bad, 0);

    system.SetPlacement(window.handle, 0, 0, 1024, 576);
    draw.Attach(window.handle, 1024, 576);
    Image small;
    small.Create(4, 1024, 576);
    ASSERT_TRUE(downscale_image(small, frame));
    bad = -1;
    for (int attempt = 0; attempt < 50 && bad != 0; ++attempt) {
      pump(50);
      draw.Present(small);
      auto shot = server.Screenshot(1280, 720);
      ASSERT_FALSE(shot.empty());
      bad = differences(shot, 1280, small);
    }
    EXPECT_EQ(bad, 0);
    destroy_window(window.handle);
    test::end_units();
    set_window_system(nullptr);
  }
}

}  // namespace
