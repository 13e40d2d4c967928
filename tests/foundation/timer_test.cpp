// The tick: wraps, the manual and fast clocks, and sleeps.
#include "foundation/timer.h"

#include <gtest/gtest.h>
#include <time.h>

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

uint64_t monotonic_ms() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1000000;
}

// A sleep covers its time on the fast clock, which runs rate times the
// system clock's pace and goes on from where that one was.
TEST(FastClock, RunsAtItsRateFromTheSystemClocksTick) {
  for (int32_t rate : {4, 16}) {
    SCOPED_TRACE(rate);
    const uint64_t before = monotonic_ms();
    set_tick_rate(rate);
    Timer t;
    const uint64_t set = monotonic_ms();
    EXPECT_GE(static_cast<int32_t>(t.Reset() - static_cast<uint32_t>(before)), 0);
    sleep_ms(200);
    const uint32_t elapsed = t.Get();
    const uint64_t after = monotonic_ms();
    EXPECT_GE(elapsed, 200u);
    EXPECT_LE(elapsed, rate * (after - set + 1));
    // Waits the system times: rounded up, "forever" and "not at all" kept.
    EXPECT_EQ(system_ms(200), (200 + rate - 1) / rate);
    EXPECT_EQ(system_ms(1), 1);
    EXPECT_EQ(system_ms(0), 0);
    EXPECT_EQ(system_ms(-1), -1);
    set_tick_rate(1);
    EXPECT_EQ(system_ms(200), 200);
    EXPECT_LE(current_tick() - static_cast<uint32_t>(after), 1000u) << "the system clock again";
  }
}

TEST(Timer, SystemClockNeverRunsBackwards) {
  Timer t;
  uint32_t a = t.Get(), b = t.Get();
  EXPECT_LE(static_cast<int32_t>(a), static_cast<int32_t>(b));
  EXPECT_GE(static_cast<int32_t>(a), 0);
}

}  // namespace
