// ShellTest: the shell's singletons on the test window system.
#include "tests/shell/shell_fixture.h"

#include <sys/stat.h>

#include "pack/pack_storage.h"
#include "platform/sound.h"
#include "platform/window.h"
#include "platform/window_system.h"
#include "shell/game_folder.h"
#include "shell/game_window.h"
#include "shell/interaction.h"
#include "shell/shell_unit.h"
#include "sqbind/squat.h"
#include "storyscript/script_commands.h"
#include "tests/support/log_lines.h"
#include "tests/support/units.h"

namespace test {

// The stack is put back to its height on entry, so a caller's values stay where they were.
void set_game_config(const std::map<std::string, int32_t>& settings) {
  HSQUIRRELVM vm = system_vm.vm;
  const SQInteger top = sq_gettop(vm);
  sq_pushroottable(vm);
  sq_pushstring(vm, "Config", -1);
  sq_newtable(vm);
  for (const auto& [key, value] : settings) {
    sq_pushstring(vm, key.c_str(), -1);
    sq_pushinteger(vm, value);
    // After the key and value, the new table sits at -3; the slot pops both and leaves the table
    // on top.
    sq_newslot(vm, -3, SQFalse);
  }
  // Here the root table is at -3, "Config" at -2 and the filled table at -1, so this stores the
  // table under that name in the root table.
  sq_newslot(vm, -3, SQFalse);
  sq_settop(vm, top);
}

// The main window, which tests make, opens the sound device; the shell reads
// its settings from the engine's VM.
std::vector<Module> ShellTest::Units() const {
  return {kWindowUnit, kSoundDeviceUnit, kSystemVmUnit, kResourceStoreUnit, kShellUnit, kScriptCommandsUnit};
}

void ShellTest::SetUp() {
  set_window_system(&system);
  test::start_units(Units());
  // The return values are ignored, so folders left from an earlier run do not stop the set-up.
  mkdir("game", 0755);
  mkdir("game/script", 0755);
  set_game_folder("game");
  resource_store().AddDirectory("game");
}

void ShellTest::TearDown() {
  // The handle is zero when no test made the window or the close box already took it down, so
  // nothing is destroyed twice.
  if (main_window().handle) destroy_window(main_window().handle);
  test::end_units();
  set_game_folder("");
  set_window_system(nullptr);
}

void ShellTest::WriteScript(const std::string& name, const std::string& source) {
  write_file("game/script/" + name + ".txt", source);
}

bool ShellTest::Logged(const std::string& text) {
  // The match is on a substring, so a test can look for part of a line.
  for (const std::string& line : logged_messages())
    if (line.find(text) != std::string::npos) return true;
  return false;
}

void ShellTest::CreateWindow() { main_window().Create(); }

void ShellTest::RestartUnits() {
  if (main_window().handle) destroy_window(main_window().handle);
  test::restart_units();
  resource_store().AddDirectory("game");
}

void ShellTest::OpenConfig(const std::string& members) {
  HSQUIRRELVM vm = system_vm.vm;
  // `<-` makes a new slot, so the script works whether or not Config or SaveConfig already exist.
  const std::string code = "Config <- {" + members + "}\nSaveConfig <- function() {}\n";
  const SQInteger top = sq_gettop(vm);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_compilebuffer(vm, code.c_str(), static_cast<SQInteger>(code.size()), "config", SQTrue)))
      << read_file("ERROR.txt");
  sq_pushroottable(vm);
  // The compiled closure is called with the root table as its only argument, keeping no return
  // value and raising errors.
  ASSERT_TRUE(SQ_SUCCEEDED(sq_call(vm, 1, SQFalse, SQTrue)));
  sq_settop(vm, top);
}

}  // namespace test
