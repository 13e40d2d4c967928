#include "foundation/timer.h"

#include <gtest/gtest.h>

namespace {

uint32_t fake_now = 0;
uint32_t fake_tick() { return fake_now; }

class TimerTest : public testing::Test {
protected:
  void SetUp() override { set_tick_source(fake_tick); }
  void TearDown() override { set_tick_source(nullptr); }
};

TEST_F(TimerTest, CountsAcrossAWrapOfTheClock) {
  const struct {
    uint32_t start, now, elapsed;
  } cases[] = {{1000, 1000, 0}, {1000, 1250, 250}, {4294967290u, 5, 11}, {4294967295u, 0, 1}};
  for (const auto& c : cases) {
    fake_now = c.start;
    Timer t;
    EXPECT_EQ(t.Reset(), c.start);
    fake_now = c.now;
    EXPECT_EQ(t.Get(), c.elapsed) << c.start << " -> " << c.now;
  }
}

TEST_F(TimerTest, ConstructionStartsTheTimer) {
  fake_now = 500;
  Timer t;
  fake_now = 700;
  EXPECT_EQ(t.Get(), 200u);
}

TEST(ManualClock, StandsUntilMovedAndSleepsMoveIt) {
  set_manual_tick(4294967290u);
  Timer t;
  EXPECT_EQ(t.Get(), 0u);
  const struct {
    int32_t sleep;
    uint32_t elapsed;
  } steps[] = {{0, 0}, {-5, 0}, {4, 4}, {10, 14}};  // the second wraps the clock
  for (const auto& s : steps) {
    sleep_ms(s.sleep);
    EXPECT_EQ(t.Get(), s.elapsed) << s.sleep;
  }
  advance_manual_tick(6);
  EXPECT_EQ(current_tick(), 14u);
  set_tick_source(nullptr);
}

TEST(Timer, SystemClockNeverRunsBackwards) {
  Timer t;
  uint32_t a = t.Get(), b = t.Get();
  EXPECT_LE(static_cast<int32_t>(a), static_cast<int32_t>(b));
  EXPECT_GE(static_cast<int32_t>(a), 0);
}

}  // namespace
