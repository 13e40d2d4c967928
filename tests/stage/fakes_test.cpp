// The picture comparison the stage and view tests stand on.
#include <gtest/gtest.h>

#include "tests/stage/stage_fakes.h"

using namespace stagetest;

TEST(StageFakes, AMismatchNamesThePlaceAndLeavesPictures) {
  Frame a = flat(4, 3, 0xFF000000), b = flat(4, 3, 0xFF000000);
  set_pixel(b, 2, 1, 0xFF0000FF);
  EXPECT_TRUE(same_pixels(a, a, "same"));
  const testing::AssertionResult r = same_pixels(a, b, "stage-fakes-probe");
  ASSERT_FALSE(r);
  EXPECT_NE(std::string(r.message()).find("1 pixels differ, first at (2, 1)"), std::string::npos) << r.message();
}
