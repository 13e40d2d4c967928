// The fixture of the view's engine and command tests: a fresh stage with the
// stage's fakes, the view commands registered, and pictures written to the
// loose resource folders.
#pragma once
#include <cstdint>
#include <string>

#include "graphics/image.h"
#include "stage/image_action.h"
#include "tests/stage/stage_fakes.h"
#include "tests/view/view_fakes.h"

namespace viewtest {

// A picture whose bytes all differ from their neighbours', opaque.
Frame pattern(int32_t width, int32_t height, uint32_t seed);

class ViewTest : public stagetest::StageTest {
protected:
  std::vector<Module> Units() const override;
  void SetUp() override;
  // Queues an action on a slot, as an image command would.
  void Queue(int slot, const Action& action);
  // Backgrounds "a" and "b" and a mask "m" in the resource folders; the stage
  // shows "a" and has "b" queued.
  void TwoScenes();
  static Image Copy(const Image& image);
};

}  // namespace viewtest
