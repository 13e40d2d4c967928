// ViewTest: a fresh stage with the view commands (see view_test.h).
#include "tests/view/view_test.h"

#include "stage/stage_module.h"
#include "view/transition_images.h"
#include "view/view_module.h"

namespace viewtest {

Frame pattern(int32_t width, int32_t height, uint32_t seed) {
  Frame f = stagetest::flat(width, height, 0);
  // The seed is scaled so that each seed starts its own sequence. Each pixel takes the top 24 bits
  // of a linear congruential step, with alpha forced to 0xFF.
  uint32_t v = seed * 2654435761u + 1;
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      v = v * 1664525u + 1013904223u;
      stagetest::set_pixel(f, x, y, (v >> 8) | 0xFF000000u);
    }
  return f;
}

std::vector<Module> ViewTest::Units() const {
  std::vector<Module> units = StageTest::Units();
  // The view unit is added after the stage's units.
  units.push_back(kViewUnit);
  return units;
}

void ViewTest::SetUp() {
  StageTest::SetUp();
  // Effect 1 makes the commands animate unless a test turns it off.
  stagetest::set_config("Effect", 1);
}

void ViewTest::Queue(int slot, const Action& action) { the_stage().Queue(slot, action); }

void ViewTest::TwoScenes() {
  stagetest::write_picture("image/back", "a", pattern(320, 180, 1));
  stagetest::write_picture("image/back", "b", pattern(320, 180, 2));
  // A mask over the scenes with every byte value across its rows.
  Frame mask = stagetest::flat(320, 180, 0);
  for (int32_t y = 0; y < 180; ++y)
    for (int32_t x = 0; x < 320; ++x) {
      // (x + y) & 255 climbs by one per column, so each 320-pixel row wraps through every byte
      // value.
      const uint32_t b = uint32_t(x + y) & 255;
      stagetest::set_pixel(mask, x, y, 0xFF000000u | b << 16 | b << 8 | b);
    }
  stagetest::write_picture("image/mask", "m", mask);
  Action a;
  a.name = "a";
  Queue(1, a);
  // Finishing "a" before queuing "b" leaves "b" as the pending change for the next transition.
  the_stage().FinishActions();
  Action b;
  b.name = "b";
  Queue(1, b);
}

Image ViewTest::Copy(const Image& image) {
  Image copy;
  copy.Copy(image);
  return copy;
}

}  // namespace viewtest
