// The one table of module initialisers. C++ does not order static
// constructors across files, so each unit offers an explicit init/exit pair
// and the program runs them here, in this order, before anything touches files
// or the screen; ModuleScope tears them down in reverse. Story commands
// register themselves in the command registry from these initialisers.
//
// Start-up order, one line per row:
//   1. the window base: its message queue and window classes
//   2. sound unit: its lock and the set of live sound ports
//   3. the set of sound-device buffers
//   4. stage: the eleven image slots and the image and filter commands
//   5. Squirrel script API: the VM, libraries, classes, "var", "com", "system"
//   6. resource store
//   7. game shell: window object, script host, shell commands
//   8. save records: the sound's and the stage's, after the running scripts
//   9. script path converter: scripts' file names as the system's paths
//  10. close check: a script that never pumps messages, or pumps on past the
//      close, still ends on a close
//  11. sound commands (the five channels)
//  12. view commands, with "movie" and "reset"
//  13. the "call" and "load" commands
//  14. the alpha-blend tables, last
// Squirrel's own statics, the pack key-check seed and the line-breaking
// character sets are constant data here and need no row.
#include "app/modules.h"

#include "audio/audio_module.h"
#include "audio/sound_channels.h"
#include "audio/sound_port.h"
#include "audio/sound_record.h"
#include "graphics/blend_tables.h"
#include "pack/pack_storage.h"
#include "platform/sound.h"
#include "platform/window.h"
#include "platform/window_system.h"
#include "scriptapi/system_api.h"
#include "shell/interaction.h"
#include "shell/main_unit.h"
#include "shell/save_block.h"
#include "sqbind/path_converter.h"
#include "sqbind/squat.h"
#include "squirrel/sqstdio.h"
#include "stage/stage_module.h"
#include "stage/stage_record.h"
#include "storyscript/script_commands.h"
#include "view/view_module.h"

namespace {

// The save block's sections after the running scripts, in this order (the
// rule is in save_block.h).
void save_records_module_init() {
  register_save_record({"sound", save_sound, read_sound});
  register_save_record({"stage", save_stage, read_stage});
}
void save_records_module_exit() { clear_save_records(); }

void path_converter_module_init() { sqstd_setpathconverter(engine_path_converter); }
void path_converter_module_exit() { sqstd_setpathconverter(nullptr); }

// A script that never pumps messages (an endless loop, say) still ends on a
// close: the VM asks about every this many steps, which costs next to nothing.
// So does one that pumps but goes on after the close (a loop on wait() that
// ignores its 0), once the close is older than a well-behaved unwind takes.
constexpr SQInteger kCloseCheckSteps = 10000;

SQBool stop_running_script(HSQUIRRELVM) {
  return running_code_must_stop() || script_outlives_quit() ? SQTrue : SQFalse;
}

// On the system_vm the script API opened before.
void close_check_module_init() {
  if (system_vm.vm) sq_setinterrupthook(system_vm.vm, stop_running_script, kCloseCheckSteps);
}
void close_check_module_exit() {
  if (system_vm.vm) sq_setinterrupthook(system_vm.vm, nullptr, 0);
}

const Module kModules[] = {
    {"window base", window_module_init, window_module_exit},
    {"sound unit", sound_module_init, sound_module_exit},
    {"sound-device buffers", xsound_module_init, xsound_module_exit},
    {"stage", stage_module_init, stage_module_exit},
    {"Squirrel script API", script_api_module_init, script_api_module_exit},
    {"resource store", resource_store_module_init, resource_store_module_exit},
    {"game shell", shell_module_init, shell_module_exit},
    {"save records", save_records_module_init, save_records_module_exit},
    {"script path converter", path_converter_module_init, path_converter_module_exit},
    {"close check", close_check_module_init, close_check_module_exit},
    {"sound commands", sound_command_module_init, sound_command_module_exit},
    {"view commands", view_module_init, view_module_exit},
    {"call and load commands", script_commands_module_init, script_commands_module_exit},
    {"alpha-blend tables", blend_tables_module_init, nullptr},
};

}  // namespace

std::span<const Module> program_modules() { return kModules; }
