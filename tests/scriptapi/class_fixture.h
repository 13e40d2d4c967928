// The script classes' tests: a fresh system_vm with the classes registered,
// the shell's screen image and main window on the test back end, and access
// to the engine objects behind script values.
#pragma once
#include <cstdint>
#include <string>

#include "graphics/image.h"
#include "platform/testing/test_window_system.h"
#include "shell/interaction.h"
#include "tests/support/vm_fixture.h"

namespace classtest {

class ClassTest : public sqbindtest::VmTest {
protected:
  std::vector<Module> Units() const override;
  void SetUp() override;
  void TearDown() override;

  // Runs the code and gives the Sprite its result holds; the result stays on
  // the stack until the next Pop, so the instance lives that long.
  Sprite* RunSprite(const std::string& code);
  // The last script error of a failed run.
  std::string ErrorOf(const std::string& code);
  void Pop() { sq_settop(vm(), 0); }

  // Frames the main window presented.
  int32_t Presented();

  TestWindowSystem windows;
};

// A file of the pack folder "system" (loose, in the test's folder).
void write_system_file(const std::string& name, const std::string& bytes);

uint32_t pixel(const Image& image, int32_t x, int32_t y);

}  // namespace classtest
