// The fakes the stage and view tests stand on: the clock moves only by the
// shell's waits and frames, and every frame shown is kept.
#include <gtest/gtest.h>

#include "foundation/timer.h"
#include "graphics/blit.h"
#include "tests/stage/stage_fakes.h"

using namespace stagetest;

TEST(StageFakes, TheShellMovesTheClockAndKeepsWhatItShows) {
  FakeClock clock;
  clock.Set(4294967295u);
  Timer timer;
  FakeShell shell(clock);
  shell.queued_inputs = {0xFF01};
  shell.quit_at = 3;
  EXPECT_TRUE(shell.PumpMessages(30, true));
  EXPECT_EQ(shell.InputCode(), 0xFF01u);
  EXPECT_EQ(timer.Get(), 30u);
  fill_image(shell.ScreenImage(), 0xFF123456);
  shell.PresentScreen();
  EXPECT_EQ(timer.Get(), 30u + shell.present_ms);
  EXPECT_TRUE(shell.PumpMessages(0, true));
  EXPECT_EQ(shell.InputCode(), 0u);
  EXPECT_TRUE(shell.PumpMessages(-1, false));
  EXPECT_FALSE(shell.PumpMessages(10, false));
  EXPECT_EQ(timer.Get(), 30u + shell.present_ms);
  ASSERT_EQ(shell.frames.size(), 1u);
  EXPECT_EQ(pixel(shell.frames[0], 1279, 719), 0xFF123456u);
  EXPECT_EQ(shell.frame_crcs[0], crc_of(shell.ScreenImage()));
  EXPECT_EQ(shell.frame_ticks[0], 29u);
  EXPECT_EQ(shell.pumps.size(), 4u);
  EXPECT_EQ(shell.pumps[2].wait, -1);
  EXPECT_FALSE(shell.pumps[2].reset);
}

TEST(StageFakes, AMismatchNamesThePlaceAndLeavesPictures) {
  Frame a = flat(4, 3, 0xFF000000), b = flat(4, 3, 0xFF000000);
  set_pixel(b, 2, 1, 0xFF0000FF);
  EXPECT_TRUE(same_pixels(a, a, "same"));
  const testing::AssertionResult r = same_pixels(a, b, "stage-fakes-probe");
  ASSERT_FALSE(r);
  EXPECT_NE(std::string(r.message()).find("1 pixels differ, first at (2, 1)"), std::string::npos) << r.message();
}
