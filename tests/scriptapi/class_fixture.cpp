// ClassTest: the script classes on the test back end (see class_fixture.h).
#include "tests/scriptapi/class_fixture.h"

#include <cstring>
#include <filesystem>
#include <fstream>

#include "pack/pack_storage.h"
#include "scriptapi/class_glyph.h"
#include "scriptapi/class_images.h"
#include "scriptapi/class_screen.h"
#include "scriptapi/class_spot.h"
#include "scriptapi/class_spots.h"
#include "scriptapi/class_sprite.h"
#include "platform/window.h"
#include "shell/game_window.h"
#include "shell/shell_unit.h"
#include "stage/stage_module.h"
#include "platform/window_system.h"
#include "view/view_module.h"

namespace classtest {

// The screen's transitions draw through the view's pictures.
std::vector<Module> ClassTest::Units() const {
  return {kWindowUnit, kSoundDeviceUnit, kStageUnit, kSystemVmUnit, kResourceStoreUnit, kShellUnit, kViewUnit};
}

void ClassTest::SetUp() {
  set_window_system(&windows);
  VmTest::SetUp();
  main_window().Create();
  std::filesystem::create_directories("loose/system");
  resource_store().AddDirectory("loose");
  // A script whose hooks exist and give nothing, and effects off.
  Run("function ImageHook(a) { return \"\"; }\nfunction OnImageAssign(n) {}\nConfig <- { Effect = 0 };");
  Pop();
  register_screen(vm());
  register_sprite(vm());
  register_images(vm());
  register_spot(vm());
  register_spots(vm());
  register_glyph(vm());
}

void ClassTest::TearDown() {
  destroy_window(main_window().handle);
  // The units end in reverse, the VM's objects with the VM.
  VmTest::TearDown();
  set_window_system(nullptr);
}

int32_t ClassTest::Presented() { return windows.windows[main_window().handle].presented; }

Sprite* ClassTest::RunSprite(const std::string& code) {
  Run(code);
  return get_sprite(vm(), -1);
}

std::string ClassTest::ErrorOf(const std::string& code) {
  const std::string wrapped = "try { " + code + "; return \"no error\"; } catch (e) { return e; }";
  return RunString(wrapped);
}

void write_system_file(const std::string& name, const std::string& bytes) {
  std::ofstream("loose/system/" + name, std::ios::binary) << bytes;
}

uint32_t pixel(const Image& image, int32_t x, int32_t y) {
  uint32_t value = 0;
  std::memcpy(&value, image.Data() + y * image.Pitch() + x * 4, 4);
  return value;
}

}  // namespace classtest
