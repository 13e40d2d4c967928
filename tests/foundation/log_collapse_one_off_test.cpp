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

}  // namespace
