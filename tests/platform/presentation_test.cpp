// Letter-boxing, point mapping, mode choice and the display over the test
// back end; the area-average reduction's weights and averages.
#include <gtest/gtest.h>

#include <stdexcept>

#include "graphics/image.h"
#include "platform/display.h"
#include "platform/downscale.h"
#include "platform/geometry.h"
#include "platform/testing/test_window_system.h"
#include "platform/window.h"
#include "platform/window_system.h"
#include "tests/support/units.h"

namespace {

TEST(Geometry, LetterboxOfTheLogicalScreen) {
  struct Case { int32_t w, h; Rect box; };
  const Case cases[] = {
      {1920, 1200, {0, 60, 1920, 1080}},
      {1024, 768, {0, 96, 1024, 576}},
      {2560, 1080, {320, 0, 1920, 1080}},
      {1280, 720, {0, 0, 1280, 720}},
      {1920, 1080, {0, 0, 1920, 1080}},
  };
  // Each screen scales the 1280 x 720 picture by the smaller of its two ratios and centres it:
  // 1920 x 1200 gives min(1.5, 1.67) = 1.5, so 1920 x 1080 at top (1200 - 1080) / 2 = 60; 2560 x
  // 1080 gives 1.5 again, so left (2560 - 1920) / 2 = 320.
  for (const Case& c : cases) EXPECT_EQ(letterbox(c.w, c.h, 1280, 720), c.box) << c.w << "x" << c.h;
  // A 1024 x 576 logical screen has the same shape as 1280 x 720, so it gets the same box.
  EXPECT_EQ(letterbox(1920, 1200, 1024, 576), (Rect{0, 60, 1920, 1080}));
}

// Mapped points always end in 1280 x 720 coordinates, whatever the logical size: 1023 * 1280 /
// 1024 = 1278.75 truncates to 1278, and the boxed centre (960, 600) lands on (640, 360).
TEST(Geometry, PointsMapToLogicalCoordinates) {
  struct Case { int32_t lw, lh; bool boxed; Rect box; int32_t x, y, mx, my; bool mapped; };
  const Rect tall{0, 60, 1920, 1080};
  const Case cases[] = {
      {1024, 576, false, {}, 1023, 575, 1278, 718, true},   // small window
      {1280, 720, false, {}, 500, 400, 500, 400, false},    // exact: unchanged
      {1280, 720, true, tall, 0, 60, 0, 0, true},
      {1280, 720, true, tall, 1919, 1139, 1279, 719, true},
      {1280, 720, true, tall, 0, 30, 0, -20, true},         // above the picture
      {1024, 576, true, tall, 960, 600, 640, 360, true},    // small and boxed: centre stays centre
  };
  for (const Case& c : cases) {
    int32_t x = c.x, y = c.y;
    // The return value says whether anything changed: an unboxed window of exactly 1280 x 720
    // leaves the point alone and returns false.
    EXPECT_EQ(map_point(x, y, c.lw, c.lh, c.boxed ? &c.box : nullptr), c.mapped);
    EXPECT_EQ(x, c.mx) << c.x << "," << c.y;
    EXPECT_EQ(y, c.my) << c.x << "," << c.y;
  }
}

// Only modes shaped like the desktop count: 2560 x 1440 is wider than 1920 x 1200, but it is 16:9,
// not 16:10, so w stays 1920 until 2560 x 1600 is added.
TEST(Geometry, WidestModeShapedLikeTheDesktop) {
  std::vector<DisplayMode> modes{{1280, 800, 32}, {1920, 1200, 32}, {2560, 1440, 32}, {800, 600, 32}};
  int32_t w = 1920, h = 1200;
  widest_desktop_shape(w, h, modes);
  EXPECT_EQ(w, 1920);
  modes.push_back({2560, 1600, 32});
  widest_desktop_shape(w, h, modes);
  EXPECT_EQ(w, 2560);
  EXPECT_EQ(h, 1600);
}

// A frame of openbox's shape: 1 px sides, a 22 px title bar, a 5 px handle.
constexpr WindowFrame kFramed{1, 22, 1, 5};

// With kFramed the full window needs 1280 + 2 = 1282 by 720 + 22 + 5 = 747. One pixel less falls
// back to the small window, whose 1024 x 576 client may lose its side edges but not its 603-pixel
// framed height. 1024 x 600 framed is 3 pixels short of that, so it goes full screen, although the
// same screen without a frame takes the small window.
TEST(Geometry, TheLargestWindowTheScreenHoldsWithItsFrame) {
  struct Case { Rect usable; int32_t sw, sh; WindowFrame frame; WindowFit fit; };
  const Case cases[] = {
      {{0, 0, 1920, 1080}, 1920, 1080, kFramed, WindowFit::kWindow},
      {{0, 0, 1282, 747}, 1282, 747, kFramed, WindowFit::kWindow},        // just holds it
      {{0, 0, 1281, 747}, 1281, 747, kFramed, WindowFit::kSmall},         // a pixel short
      {{0, 0, 1280, 720}, 1280, 720, kFramed, WindowFit::kFullScreen},    // the game's size: whole, unscaled
      {{0, 0, 1280, 720}, 1280, 720, {}, WindowFit::kWindow},
      {{0, 0, 1024, 768}, 1024, 768, kFramed, WindowFit::kSmall},         // its side edges off the screen
      {{0, 0, 1000, 768}, 1000, 768, kFramed, WindowFit::kFullScreen},
      {{0, 0, 1366, 768}, 1366, 768, kFramed, WindowFit::kWindow},
      {{0, 30, 1366, 738}, 1366, 768, kFramed, WindowFit::kSmall},        // below a panel
      {{0, 0, 1024, 600}, 1024, 600, {}, WindowFit::kSmall},
      {{0, 0, 1024, 600}, 1024, 600, kFramed, WindowFit::kFullScreen},    // its title bar would be off
      {{0, 0, 800, 600}, 800, 600, {}, WindowFit::kFullScreen},
  };
  for (const Case& c : cases)
    EXPECT_EQ(fit_window(c.usable, c.sw, c.sh, c.frame), c.fit)
        << c.usable.width << "x" << c.usable.height << " frame " << c.frame.top;
}

// The framed 1024 x 576 window is 1026 x 603. In 1200 x 700, (1200 - 1026) / 2 = 87 and (700 -
// 603) / 2 = 48.5 truncates to 48, and the client sits inside the frame at (1 + 87, 22 + 48). A
// frame wider than the area puts the client at x = 0. A frame taller than the area centres the
// client alone: (600 - 576) / 2 = 12.
TEST(Geometry, TheWindowIsCentredWithItsFrameInTheUsableArea) {
  struct Case { Rect usable; WindowFrame frame; int32_t w, h, x, y; };
  const Case cases[] = {
      {{0, 0, 1200, 700}, kFramed, 1024, 576, 1 + 87, 22 + 48},
      {{0, 30, 1366, 738}, kFramed, 1024, 576, 1 + 170, 30 + 22 + 67},   // below a panel
      {{0, 0, 1024, 768}, kFramed, 1024, 576, 0, 22 + 82},              // the side edges off
      {{0, 0, 1024, 600}, kFramed, 1024, 576, 0, 12},                    // the client area alone centred
      {{0, 0, 1920, 1080}, {}, 1280, 720, 320, 180},
  };
  for (const Case& c : cases) {
    int32_t x = -1, y = -1;
    centre_client(c.usable, c.frame, c.w, c.h, x, y);
    EXPECT_EQ(x, c.x) << c.usable.width << "x" << c.usable.height;
    EXPECT_EQ(y, c.y) << c.usable.width << "x" << c.usable.height;
  }
}

// The client must lie across the usable area and the frame's top must too, but the 1 px side edges
// may hang off. At (171, 40) the frame's top is 40 - 22 = 18, above the panel's 30.
TEST(Geometry, AWindowLiesWholeOnTheUsableAreaWithItsFrame) {
  struct Case { Rect usable, client; bool whole; };
  const Case cases[] = {
      {{0, 0, 1920, 1080}, {320, 180, 1280, 720}, true},
      {{0, 0, 1280, 720}, {0, 0, 1280, 720}, false},          // the title bar above the top edge
      {{0, 0, 1024, 600}, {0, 12, 1024, 576}, false},         // the frame's top cut
      {{0, 0, 1024, 768}, {0, 104, 1024, 576}, true},         // the side edges off, the client across
      {{0, 0, 1024, 768}, {10, 104, 1024, 576}, false},
      {{0, 30, 1366, 738}, {171, 119, 1024, 576}, true},      // below a panel
      {{0, 30, 1366, 738}, {171, 40, 1024, 576}, false},      // its title bar under the panel
      {{0, 0, 1920, 1080}, {700, 500, 1280, 720}, false},     // a corner kept from a larger screen
  };
  for (const Case& c : cases)
    EXPECT_EQ(lies_whole(c.usable, kFramed, c.client), c.whole) << c.client.left << "," << c.client.top;
}

// Callers write every byte they depend on. The out-of-domain test relies on a fresh image's alpha
// reading 0.
Image solid(int32_t w, int32_t h) {
  Image im;
  im.Create(4, w, h);
  return im;
}

TEST(Downscale, WeightsOfTheSmallWindowColumns) {
  // One row, each source column a distinct pair of values in B and G: the
  // result reveals the weights of the two columns it averages.
  Image src = solid(1280, 1), dst = solid(1024, 1);
  for (int32_t u = 0; u < 1280; ++u) {
    src.Data()[u * 4 + 0] = u % 2 ? 255 : 0;
    src.Data()[u * 4 + 1] = u % 2 ? 0 : 255;
  }
  ASSERT_TRUE(downscale_image(dst, src));
  struct Case { int32_t x, w_odd, w_even; };  // weights of the odd and even source columns
  // Column 0 takes only even source column 0, so its blue is 0 and its green 255. The other cases
  // mix odd and even columns by the given weights, and the expected values truncate the weighted
  // average.
  const Case cases[] = {{0, 0, 256}, {1, 408, 104}, {2, 156, 356}, {1023, 1228, 308}};
  for (const Case& c : cases) {
    int32_t total = c.w_odd + c.w_even;
    EXPECT_EQ(dst.Data()[c.x * 4 + 0], 255 * c.w_odd / total) << c.x;
    EXPECT_EQ(dst.Data()[c.x * 4 + 1], 255 * c.w_even / total) << c.x;
    // Alpha comes out as 255 whatever the source holds.
    EXPECT_EQ(dst.Data()[c.x * 4 + 3], 255);
  }
}

TEST(Downscale, FourByFourToTwoByTwoAveragesBlocks) {
  Image src = solid(4, 4), dst = solid(2, 2);
  for (int32_t i = 0; i < 16; ++i) {
    src.Data()[i * 4 + 0] = static_cast<uint8_t>(i * 10);
    src.Data()[i * 4 + 1] = static_cast<uint8_t>(i);
    src.Data()[i * 4 + 2] = static_cast<uint8_t>(255 - i);
    src.Data()[i * 4 + 3] = 7;
  }
  ASSERT_TRUE(downscale_image(dst, src));
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 2; ++x) {
      // Block (x, y) starts at source row 2y, column 2x, so at index 8y + 2x. Block (1, 1)
      // averages indices 10, 11, 14 and 15, and its green is 50 / 4 = 12 after truncation.
      int32_t i = y * 8 + x * 2;  // top-left of the block
      const uint8_t* p = dst.Data() + (y * 2 + x) * 4;
      int32_t sum[3] = {};
      for (int32_t k : {i, i + 1, i + 4, i + 5}) {
        sum[0] += k * 10;
        sum[1] += k;
        sum[2] += 255 - k;
      }
      EXPECT_EQ(p[0], sum[0] / 4);
      EXPECT_EQ(p[1], sum[1] / 4);
      EXPECT_EQ(p[2], sum[2] / 4);
      // The source alpha of 7 is not averaged: every output alpha is 255.
      EXPECT_EQ(p[3], 255);
    }
}

TEST(Downscale, OutOfDomainCallsDoNotCrash) {
  Image src = solid(3, 2);
  for (int32_t i = 0; i < 24; ++i) src.Data()[i] = 200;
  // Enlarging, or shrinking one axis while enlarging the other, still copies a uniform 200 through
  // unchanged.
  for (auto [w, h] : {std::pair{17, 9}, {7, 2}, {3, 5}, {1, 1}}) {
    Image dst = solid(w, h);
    ASSERT_TRUE(downscale_image(dst, src));
    for (int32_t i = 0; i < w * h; ++i) EXPECT_EQ(dst.Data()[i * 4], 200) << w << "x" << h;
  }
  Image empty, dst = solid(2, 2), gray;
  gray.Create(1, 4, 4);
  EXPECT_FALSE(downscale_image(dst, empty));
  EXPECT_FALSE(downscale_image(dst, gray));
  // A refused call, whether for an empty source or a one-channel source, leaves dst alone, so its
  // alpha is still the 0 of a fresh image, not the 255 a run writes.
  EXPECT_EQ(dst.Data()[3], 0);  // untouched
}

class Display : public testing::Test {
protected:
  // The window system is set before the window unit starts, and TearDown undoes both in the
  // reverse order.
  void SetUp() override {
    set_window_system(&system);
    test::start_units({kWindowUnit});
    window = system.CreateNative("", 10, 20, 1280, 720, 0, error);
    draw.Attach(window, 1280, 720);
    frame = solid(1280, 720);
    // A marker byte lets the tests see that this frame's pixels reached the test window.
    frame.Data()[0] = 9;
  }
  void TearDown() override {
    test::end_units();
    set_window_system(nullptr);
  }
  TestWindowSystem system;
  XDraw draw;
  WindowHandle window = 0;
  Image frame;
  std::string error;
};

TEST_F(Display, WindowedFramesGoUnscaled) {
  draw.Present(frame);
  const auto& w = system.windows.at(window);
  EXPECT_EQ(w.presented, 1);
  EXPECT_EQ(w.target, (Rect{0, 0, 1280, 720}));
  EXPECT_EQ(w.frame[0], 9);
  // An empty image is skipped: the present count stays at 1.
  draw.Present(Image());  // empty: nothing
  EXPECT_EQ(w.presented, 1);
}

TEST_F(Display, FullScreenPicksTheModeAndLetterBoxes) {
  system.desktop = {1920, 1200, 32};
  system.modes = {{1920, 1200, 32}, {1280, 720, 32}, {1024, 768, 16}};
  struct Case { bool desktop; int32_t lw, lh; DisplayMode mode; bool boxed; Rect box; };
  const Case cases[] = {
      {false, 1280, 720, {1280, 720, 32}, false, {0, 0, 1280, 720}},
      {true, 1280, 720, {1920, 1200, 32}, true, {0, 60, 1920, 1080}},
      {true, 1024, 576, {1920, 1200, 32}, true, {0, 60, 1920, 1080}},
  };
  for (const Case& c : cases) {
    draw.Attach(window, c.lw, c.lh);
    // Expand(false) looks for a mode of the logical size. Expand(true) takes the desktop's mode
    // and letter-boxes the picture into it.
    draw.Expand(c.desktop);
    EXPECT_EQ(system.windows.at(window).mode, c.mode);
    EXPECT_EQ(draw.IsLetterBoxed(), c.boxed);
    EXPECT_EQ(draw.Box(), c.box);
    Image f = solid(c.lw, c.lh);
    draw.Present(f);
    EXPECT_EQ(system.windows.at(window).target, c.boxed ? c.box : (Rect{0, 0, c.lw, c.lh}));
  }
  int32_t x = 100, y = 100;
  // The last case is boxed, so mapping moves the point and returns true.
  EXPECT_TRUE(draw.MapPoint(x, y));
  draw.Restore();
  EXPECT_FALSE(system.windows.at(window).full_screen);
  draw.Attach(window, 1280, 720);
  x = 100;
  // Back in a window of exactly the logical size, mapping changes nothing.
  EXPECT_FALSE(draw.MapPoint(x, y));
}

TEST_F(Display, DepthsAreTriedInOrderAndAMissingModeIsFatal) {
  system.modes = {{1280, 720, 24}, {1280, 720, 16}};
  draw.Expand(false);
  // The 16-bit mode is taken over the 24-bit one listed before it, so the depth order is the
  // display's own and not the list's.
  EXPECT_EQ(system.windows.at(window).mode.bits, 16);
  // No mode of the logical size: the desktop's shape, letter-boxed.
  system.desktop = {1920, 1200, 24};
  system.modes = {{1920, 1200, 24}, {1024, 768, 32}};
  draw.Expand(false);
  EXPECT_EQ(system.windows.at(window).mode, (DisplayMode{1920, 1200, 24}));
  EXPECT_TRUE(draw.IsLetterBoxed());
  EXPECT_EQ(draw.Box(), (Rect{0, 60, 1920, 1080}));
  // Neither that nor the desktop's shape.
  system.modes = {{1024, 768, 32}};
  // A failed Expand leaves the display windowed.
  EXPECT_THROW(draw.Expand(false), std::exception);
  EXPECT_FALSE(draw.IsFullScreen());
  system.modes = {{1280, 720, 32}};
  system.refuse_full_screen = true;
  // A back end that refuses full screen is reported as a runtime_error. Expand without a window is
  // a logic_error.
  EXPECT_THROW(draw.Expand(false), std::runtime_error);
  XDraw unattached;
  EXPECT_THROW(unattached.Expand(false), std::logic_error);
  unattached.Present(frame);  // no window: nothing, no throw
}

}  // namespace
