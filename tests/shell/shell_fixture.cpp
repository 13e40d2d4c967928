// ShellTest: the shell's singletons on the test window system.
#include "tests/shell/shell_fixture.h"

#include <sys/stat.h>

#include "pack/pack_storage.h"
#include "platform/sound.h"
#include "platform/window.h"
#include "shell/game_folder.h"
#include "shell/game_window.h"
#include "shell/interaction.h"
#include "shell/main_unit.h"
#include "sqbind/squat.h"
#include "storyscript/script_commands.h"
#include "tests/support/log_lines.h"

namespace test {

void set_game_config(const std::map<std::string, int32_t>& settings) {
  HSQUIRRELVM vm = system_vm.vm;
  const SQInteger top = sq_gettop(vm);
  sq_pushroottable(vm);
  sq_pushstring(vm, "Config", -1);
  sq_newtable(vm);
  for (const auto& [key, value] : settings) {
    sq_pushstring(vm, key.c_str(), -1);
    sq_pushinteger(vm, value);
    sq_newslot(vm, -3, SQFalse);
  }
  sq_newslot(vm, -3, SQFalse);
  sq_settop(vm, top);
}

void ShellTest::SetUp() {
  window_module_init();
  set_window_system(&system);
  // The main window, which tests make, opens the sound device.
  xsound_module_init();
  resource_store_module_init();
  script_commands_module_init();
  shell_module_init();
  // The shell reads its settings from the engine's VM, which the fixture owns.
  open_system_vm();
  mkdir("game", 0755);
  mkdir("game/script", 0755);
  set_game_folder("game");
  resource_store().AddDirectory("game");
}

void ShellTest::TearDown() {
  if (main_window().handle) destroy_window(main_window().handle);
  close_system_vm();
  shell_module_exit();
  script_commands_module_exit();
  resource_store_module_exit();
  set_game_folder("");
  xsound_module_exit();
  set_window_system(nullptr);
  window_module_exit();
}

void ShellTest::WriteScript(const std::string& name, const std::string& source) {
  write_file("game/script/" + name + ".txt", source);
}

bool ShellTest::Logged(const std::string& text) {
  for (const std::string& line : logged_messages())
    if (line.find(text) != std::string::npos) return true;
  return false;
}

void ShellTest::CreateWindow() { main_window().Create(); }

void ShellTest::OpenConfig(const std::string& members) {
  HSQUIRRELVM vm = system_vm.vm;
  const std::string code = "Config <- {" + members + "}\nSaveConfig <- function() {}\n";
  const SQInteger top = sq_gettop(vm);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_compilebuffer(vm, code.c_str(), static_cast<SQInteger>(code.size()), "config", SQTrue)))
      << read_file("ERROR.txt");
  sq_pushroottable(vm);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_call(vm, 1, SQFalse, SQTrue)));
  sq_settop(vm, top);
}

}  // namespace test
