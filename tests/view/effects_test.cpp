// "page", "wait", "shake" and "flash" over the shell on the recording back end: what is presented,
// how the pumps wait, and how input, skip mode, quitting and "Effect" end them.
#include <gtest/gtest.h>

#include <cmath>

#include "foundation/error_log.h"
#include "graphics/blit.h"
#include "stage/stage_module.h"
#include "shell/game_window.h"
#include "shell/interaction.h"
#include "tests/view/view_test.h"
#include "view/effect_commands.h"
#include "view/image_view.h"
#include "view/transition_images.h"

using namespace viewtest;
using stagetest::same_pixels;

namespace {

class PageAndWait : public ViewTest {
protected:
  void SetUp() override {
    ViewTest::SetUp();
    // A pump that does not wait still takes a moment.
    windows.pump_ms = 1;
    TwoScenes();
  }
  // Returns the wait each recorded pump received, in call order.
  std::vector<int32_t> Waits() const {
    std::vector<int32_t> w;
    for (const auto& p : windows.pumps) w.push_back(p.wait);
    return w;
  }
};

// The queued 5000 ms move is finished at once, leaving slot 2 at x -30 without any pump, and the
// single frame matches the composed stage.
TEST_F(PageAndWait, PageFinishesTheStageAndPresentsOnce) {
  Action move;
  move.delay = 5000;
  move.mx = -30;
  Queue(2, move);
  viewtest::run("page", {"any", "words"});
  ASSERT_EQ(windows.frames.size(), 1u);
  EXPECT_TRUE(windows.pumps.empty());
  EXPECT_EQ(the_stage().Slot(1).name, "b");
  EXPECT_EQ(the_stage().Slot(2).x, -30);
  EXPECT_TRUE(same_pixels(windows.frames[0], Compose(), "page"));
}

// Seconds become milliseconds with the fraction dropped, so 3 waits 3000 and 0.9 waits 0. A
// negative count waits -1000, which is one pump until a message. A message other than OK at 100 ms
// leads to a second pump of 3000 - 100 = 2900. OK, or skip mode, ends the wait after the first
// pump.
TEST_F(PageAndWait, WaitPumpsWithTheTimeLeft) {
  const struct {
    const char* what;
    ScriptCommand::Arg words;
    int64_t message_at;  // from the start of the wait; -1 none
    uint32_t input;
    bool skip;
    std::vector<int32_t> waits;
    int32_t cancels;
  } cases[] = {
      {"runs its time", {"3"}, -1, 0, false, {3000, 0}, 0},
      {"a move does not end it", {"3"}, 100, 0, false, {3000, 2900, 0}, 0},
      {"OK ends it", {"3"}, 100, ID_OK, false, {3000}, 1},
      {"OK cancels skip", {"3"}, 100, ID_OK, true, {3000}, 1},
      {"skip lasts the whole time", {"3"}, -1, 0, true, {3000}, 0},
      {"skip ends at the first message", {"3"}, 100, 0, true, {3000}, 0},
      {"no time", {}, -1, 0, false, {0}, 0},
      {"a fraction is dropped", {"0.9"}, -1, 0, false, {0}, 0},
      {"negative waits for one message", {"-1"}, 700, 0, false, {-1000}, 0},
  };
  for (const auto& c : cases) {
    // A count of repeated log lines falling due would wake the wait early.
    flush_error_log();
    windows.pumps.clear();
    windows.frames.clear();
    if (c.skip)
      switch_skip();
    else
      cancel_skip();
    // The clock starts at 1000, so message_at is that plus the case's offset: 1100 for a message
    // 100 ms in.
    clock.Set(1000);
    windows.present_ms = 0;
    windows.message_at = c.message_at < 0 ? -1 : 1000 + c.message_at;
    windows.message_input = c.input;
    viewtest::run("wait", c.words);
    // Every case, even one that ends early, presents exactly one frame.
    EXPECT_EQ(windows.frames.size(), 1u) << c.what;
    EXPECT_EQ(Waits(), c.waits) << c.what;
    // OK cancels skip mode; nothing else does.
    EXPECT_EQ(in_skip(), c.skip && c.cancels == 0) << c.what;
    // Every pump is made with reset set.
    for (const auto& p : windows.pumps) EXPECT_TRUE(p.reset) << c.what;
  }
}

// A quit at time 0 ends the wait after its first pump of 3000, and the stage still shows slot 1 as
// "b".
TEST_F(PageAndWait, QuittingShowsThePageAndReturns) {
  windows.quit_at = 0;
  viewtest::run("wait", {"3"});
  EXPECT_EQ(Waits(), std::vector<int32_t>{3000});
  EXPECT_EQ(the_stage().Slot(1).name, "b");
}

class Effects : public ViewTest {
protected:
  void SetUp() override {
    ViewTest::SetUp();
    TwoScenes();
    Image screen = screen_image();
    fill_image(screen, 0xFF203040);
  }
};

// The offset is sin(t / period) × amplitude, truncated towards zero. At t 11 with period 7,
// sin(1.571) × 8 ≈ 7.99, so 7. At t 22 the value is slightly negative, so 0. With period 8,
// sin(2.75) × 8 ≈ 3.05, so 3.
TEST_F(Effects, ShakeOffsetsFollowTheSines) {
  for (int32_t t : {0, 11, 22, 33, 100, 249}) {
    EXPECT_EQ(shake_offset(t, 7, 8), int32_t(std::trunc(std::sin(t / 7.0) * 8))) << t;
    EXPECT_EQ(shake_offset(t, 8, 8), int32_t(std::trunc(std::sin(t / 8.0) * 8))) << t;
  }
  EXPECT_EQ(shake_offset(11, 7, 8), 7);
  EXPECT_EQ(shake_offset(22, 7, 8), 0);
  EXPECT_EQ(shake_offset(22, 8, 8), 3);
}

TEST_F(Effects, ShakeDrawsTheStageShiftedEachFrame) {
  // Each presented frame moves the clock on 11 ms, so frames fall at 0, 11, … 242.
  windows.present_ms = 11;
  Image screen = Copy(screen_image());
  viewtest::run("shake", {});
  EXPECT_TRUE(same_pixels(to_image(), Compose(), "to"));
  ASSERT_EQ(windows.frames.size(), 23u);  // 0, 11, ... 242 ms
  for (size_t k = 0; k < windows.frames.size(); ++k) {
    const int32_t t = int32_t(k * 11);
    // The expected picture is drawn over the previous one without clearing, so pixels the shifted
    // stage does not cover keep what earlier frames left there.
    draw_image(screen, shake_offset(t, 7, 8), shake_offset(t, 8, 8), to_image());
    ASSERT_TRUE(same_pixels(windows.frames[k], screen, "shake-" + std::to_string(t))) << t;
  }
  // No closing frame at rest: the last shifted one stays.
  EXPECT_TRUE(same_pixels(screen_image(), screen, "last"));
  // Every pump waits 0 and resets.
  for (const auto& p : windows.pumps) EXPECT_TRUE(p.wait == 0 && p.reset);
}

TEST_F(Effects, ShakeStops) {
  // After two empty inputs, OK stops the long shake, which has presented two frames by then.
  windows.queued_inputs = {0, 0, ID_OK};
  viewtest::run("shake", {"long"});
  EXPECT_EQ(windows.frames.size(), 2u);
  EXPECT_FALSE(in_skip());

  windows.frames.clear();
  // In skip mode the shake presents nothing.
  switch_skip();
  viewtest::run("shake", {});
  EXPECT_TRUE(windows.frames.empty());

  cancel_skip();
  // With eight arguments nothing is presented either, yet to_image still holds the composed stage.
  viewtest::run("shake", {"short", "short", "short", "short", "short", "short", "short", "short"});
  EXPECT_TRUE(windows.frames.empty());
  EXPECT_TRUE(same_pixels(to_image(), Compose(), "composed"));
}

TEST_F(Effects, FlashAlternatesColourAndStage) {
  // A count of 3 gives six frames, colour first and then stage, with each pump waiting 30 ms. The
  // named colour fills as 0x00FF0000, whose alpha is zero.
  viewtest::run("flash", {"3", "赤"});
  ASSERT_EQ(windows.frames.size(), 6u);
  Image red = Copy(screen_image());
  fill_image(red, 0x00FF0000);
  Image stage = Copy(red);
  draw_image(stage, 0, 0, to_image());
  for (size_t k = 0; k < 6; ++k)
    EXPECT_TRUE(same_pixels(windows.frames[k], k % 2 ? stage : red, "flash-" + std::to_string(k))) << k;
  ASSERT_EQ(windows.pumps.size(), 6u);
  for (const auto& p : windows.pumps) EXPECT_TRUE(p.wait == 30 && p.reset);
  // Where the stage is transparent the colour shows through.
  EXPECT_EQ(stagetest::pixel(windows.frames[1], 1000, 600), 0x00FF0000u);
}

TEST_F(Effects, FlashZeroLeavesTheColour) {
  // A count of 0 presents one frame and leaves the screen filled with 0x00FFFFFF.
  viewtest::run("flash", {"0"});
  ASSERT_EQ(windows.frames.size(), 1u);
  EXPECT_EQ(stagetest::pixel(screen_image(), 5, 5), 0x00FFFFFFu);
}

TEST_F(Effects, EffectOffOnlyFinishesTheActions) {
  // With Effect at 0, neither command presents or pumps. They only finish the stage, whose slot 1
  // becomes "b", and to_image keeps its fill.
  stagetest::set_config("Effect", 0);
  ImageView view;
  fill_image(to_image(), 0xFF445566);
  Image before = Copy(to_image());
  viewtest::run("shake", {});
  viewtest::run("flash", {"2"});
  EXPECT_TRUE(windows.frames.empty());
  EXPECT_TRUE(windows.pumps.empty());
  EXPECT_EQ(the_stage().Slot(1).name, "b");
  EXPECT_TRUE(same_pixels(to_image(), before, "untouched"));
}

}  // namespace
