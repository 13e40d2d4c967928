// A one-off error met while a flood of different texts runs: said, not
// hidden in the "not shown" line (a missing chapter after a story of 80
// missing backgrounds, a typo while a page reads 120 undeclared flags).
#include <gtest/gtest.h>

#include <string>

#include "foundation/log_collapse.h"

namespace {

struct OneOffCase {
  const char* what;
  int cycle;        // different texts in turn, one a frame
  uint32_t one_at;  // when the one-off is met
};

class OneOff : public testing::TestWithParam<OneOffCase> {};

TEST_P(OneOff, IsSaidByItsText) {
  const OneOffCase c = GetParam();
  LogCollapse log;
  LogCollapse::Lines out;
  const std::string one = "ロードエラー「chapter2」";
  bool met = false;
  for (uint32_t now = 0, n = 0; now < c.one_at + 30000; now += 16, ++n) {
    log.Meet("flag" + std::to_string(n % c.cycle), now, out);
    if (!met && now >= c.one_at) log.Meet(one, now, out), met = true;
    log.Tick(now, out);
  }
  log.Flush(c.one_at + 30000, out);
  bool said = false;
  for (const LogCollapse::Line& line : out) said |= line.text == one;
  EXPECT_TRUE(said) << c.what << ": the one-off is never named";
}

INSTANTIATE_TEST_SUITE_P(Flood, OneOff,
                         testing::Values(OneOffCase{"a cycle of 120 texts, the one-off at 20.1 s", 120, 20100},
                                         OneOffCase{"a cycle of 300 texts, the one-off at 5 s", 300, 5000},
                                         OneOffCase{"texts differing by a number, the one-off at 3 s", 1 << 30, 3000}));

// The one-off's line, its tick, in a flood of `cycle` texts a frame; the
// one-off met at `one_at`, raised to end the game when `ends_game`.
struct Named {
  bool said = false;
  uint32_t at = 0;
};

Named name_one_off(int cycle, uint32_t one_at, bool ends_game) {
  LogCollapse log;
  LogCollapse::Lines out;
  const std::string one = "run error: story[161]";
  Named named;
  bool met = false;
  for (uint32_t now = 0, n = 0; now < one_at + 30000 && !named.said; now += 16, ++n) {
    out.clear();
    log.Meet("bg" + std::to_string(n % cycle) + ".png がない", now, out);
    if (!met && now >= one_at) log.Meet(one, now, out, ends_game), met = true;
    log.Tick(now, out);
    for (const LogCollapse::Line& line : out)
      if (line.text == one) named = {true, now};
  }
  return named;
}

TEST(OneOff, AnErrorThatEndsTheGameIsSaidAtOnceInAnyFlood) {
  for (int cycle : {9, 120, 300, 1 << 30}) {
    const Named named = name_one_off(cycle, 3000, true);
    EXPECT_TRUE(named.said && named.at == 3008) << "cycle of " << cycle;
  }
}

TEST(OneOff, TheNextTurnGoesToTheOneOffNotToTheCycle) {
  // Cycle members met again are counted, not said: the one-off waits for
  // one turn of the pace at most.
  for (int cycle : {120, 300, 1 << 30}) {
    const Named named = name_one_off(cycle, 12000, false);
    EXPECT_TRUE(named.said) << "cycle of " << cycle;
    EXPECT_LE(named.at, 12008 + LogCollapse::kNewEveryMs) << "cycle of " << cycle;
  }
}

}  // namespace
