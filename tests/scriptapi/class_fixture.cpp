#include "tests/scriptapi/class_fixture.h"

#include <cstring>

#include "pack/pack_storage.h"
#include "scriptapi/class_sprite.h"

namespace classtest {

void ClassTest::SetUp() {
  VmTest::SetUp();
  init_resource_store();
  shell.screen.Create(4, 1280, 720);
  set_shell_services(&shell);
  register_sprite(vm());
}

void ClassTest::TearDown() {
  VmTest::TearDown();
  exit_resource_store();
  set_shell_services(nullptr);
}

Sprite* ClassTest::RunSprite(const std::string& code) {
  Run(code);
  return get_sprite(vm(), -1);
}

std::string ClassTest::ErrorOf(const std::string& code) {
  const std::string wrapped = "try { " + code + "; return \"no error\"; } catch (e) { return e; }";
  return RunString(wrapped);
}

uint32_t pixel(const Image& image, int32_t x, int32_t y) {
  uint32_t value = 0;
  std::memcpy(&value, image.Data() + y * image.Pitch() + x * 4, 4);
  return value;
}

}  // namespace classtest
