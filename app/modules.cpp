// The one table of module initialisers. C++ does not order static
// constructors across files, so each unit offers an explicit init/exit pair
// and the program runs them here, in this order, before anything touches files
// or the screen; ModuleScope tears them down in reverse. Story commands
// register themselves in the command registry from these initialisers.
//
// Start-up order, one line per row:
//   1. the window base: its message queue and window classes
//   2. sound unit: the sound thread and the live sound ports; it lends the
//      sound lock (audio's own, made before main) to the sound device
//   3. the set of sound-device buffers
//   4. stage: the eleven image slots and the image and filter commands
//   5. the system VM: the engine's Squirrel VM with its libraries
//   6. Squirrel script API: classes, "var", "com", "system" on that VM
//   7. resource store
//   8. game shell: window object, script host, shell commands
//   9. save records: the sound's and the stage's, after the running scripts
//  10. script path converter: scripts' file names as the system's paths
//  11. close check: a script that never pumps messages, or pumps on past the
//      close, still ends on a close
//  12. sound commands (the five channels)
//  13. view commands, with "movie" and "reset"
//  14. the "call" and "load" commands
// Each row stands beside its unit, its rank being its line here; tests start
// units through the same rows (tests/support/units.h), so in this order.
// Squirrel's own statics, the pack key-check seed, the line-breaking
// character sets and the alpha-blend tables are constant data, made before
// main, and need no row.
#include "app/modules.h"

#include "audio/audio_module.h"
#include "audio/sound_channels.h"
#include "audio/sound_port.h"
#include "audio/sound_record.h"
#include "graphics/picture_bounds.h"
#include "pack/pack_storage.h"
#include "platform/sound.h"
#include "platform/window.h"
#include "platform/window_system.h"
#include "scriptapi/system_api.h"
#include "shell/closing.h"
#include "shell/save_block.h"
#include "shell/shell_unit.h"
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

// Code that never pumps or sleeps (an endless loop, say) still meets the
// close: the VM asks the close's owner (closing.h) every few steps.
SQBool stop_running_script(HSQUIRRELVM vm) { return code_must_stop(vm, 0) ? SQTrue : SQFalse; }

// A decode is code running too: once the grace is over it stops, and the
// script whose call started it is asked at its next step, not after
// kCloseCheckSteps (a loop of loads takes few steps).
bool stop_decoding() {
  if (ending_verdict() != Ending::kOver) return false;
  if (system_vm.vm) sq_interruptnow(system_vm.vm);
  return true;
}

// On the system VM, whose unit starts before.
// A picture's decode is asked too: one load can take longer than the grace.
void close_check_module_init() {
  if (system_vm.vm) sq_setinterrupthook(system_vm.vm, stop_running_script, kCloseCheckSteps);
  set_decode_stop_check(stop_decoding);
}
void close_check_module_exit() {
  set_decode_stop_check(nullptr);
  if (system_vm.vm) sq_setinterrupthook(system_vm.vm, nullptr, 0);
}

}  // namespace

constexpr Module kSaveRecordsUnit{"save records", save_records_module_init, save_records_module_exit, 9};
constexpr Module kPathConverterUnit{"script path converter", path_converter_module_init,
                                    path_converter_module_exit, 10};
constexpr Module kCloseCheckUnit{"close check", close_check_module_init, close_check_module_exit, 11};

namespace {

const Module kModules[] = {
    kWindowUnit,        kSoundUnit,         kSoundDeviceUnit, kStageUnit,          kSystemVmUnit,
    kScriptApiUnit,     kResourceStoreUnit, kShellUnit,       kSaveRecordsUnit,    kPathConverterUnit,
    kCloseCheckUnit,    kSoundCommandsUnit, kViewUnit,        kScriptCommandsUnit,
};

}  // namespace

std::span<const Module> program_modules() { return kModules; }
