// Wires the shell to the units above it at start-up (see shell_bridge.h).
#include "app/shell_bridge.h"

#include "audio/sound_channels.h"
#include "audio/sound_port.h"
#include "audio/sound_record.h"
#include "platform/window_system.h"
#include "shell/game_script.h"
#include "shell/save_block.h"
#include "shell/shell_links.h"
#include "sqbind/path_converter.h"
#include "sqbind/squat.h"
#include "squirrel/sqstdio.h"
#include "stage/image_port.h"
#include "stage/stage_record.h"

namespace {

// A script that never pumps messages (an endless loop, say) still ends on a
// close: the VM asks about every this many steps, which costs next to nothing.
constexpr SQInteger kCloseCheckSteps = 10000;

SQBool stop_running_script(HSQUIRRELVM) { return running_code_must_stop() ? SQTrue : SQFalse; }

}  // namespace

void shell_bridge_module_init() {
  ShellLinks& links = shell_links();
  links.clear_stage = clear_stage;
  links.stop_all_sound = stop_all_sound;
  links.sound_shutdown = sound_shutdown;
  // The save block's sections after the running scripts, in this order.
  register_save_record({"sound", save_sound, read_sound});
  register_save_record({"stage", save_stage, read_stage});
  sqstd_setpathconverter(engine_path_converter);
  if (system_vm.vm) sq_setinterrupthook(system_vm.vm, stop_running_script, kCloseCheckSteps);
}

void shell_bridge_module_exit() {
  if (system_vm.vm) sq_setinterrupthook(system_vm.vm, nullptr, 0);
  sqstd_setpathconverter(nullptr);
  clear_save_records();
  ShellLinks& links = shell_links();
  links.sound_shutdown = nullptr;
  links.stop_all_sound = nullptr;
  links.clear_stage = nullptr;
}
