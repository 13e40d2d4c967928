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
//   8. shell links: the shell's links to the stage and the sound, the save
//      records, the script path converter and the close check
//   9. sound commands (the five channels)
//  10. view commands
//  11. the "call" and "load" commands
//  12. the alpha-blend tables, last
// Squirrel's own statics, the pack key-check seed and the line-breaking
// character sets are constant data here and need no row.
#include "app/modules.h"

#include "app/shell_bridge.h"
#include "audio/audio_module.h"
#include "audio/sound_channels.h"
#include "audio/sound_port.h"
#include "graphics/blend_tables.h"
#include "pack/pack_storage.h"
#include "platform/sound.h"
#include "platform/window.h"
#include "scriptapi/system_api.h"
#include "shell/main_unit.h"
#include "stage/stage_module.h"
#include "storyscript/script_commands.h"
#include "view/view_module.h"

namespace {

const Module kModules[] = {
    {"window base", window_module_init, window_module_exit},
    {"sound unit", sound_module_init, sound_module_exit},
    {"sound-device buffers", xsound_module_init, xsound_module_exit},
    {"stage", stage_module_init, stage_module_exit},
    {"Squirrel script API", script_api_module_init, script_api_module_exit},
    {"resource store", resource_store_module_init, resource_store_module_exit},
    {"game shell", shell_module_init, shell_module_exit},
    {"shell links", shell_bridge_module_init, shell_bridge_module_exit},
    {"sound commands", sound_command_module_init, sound_command_module_exit},
    {"view commands", view_module_init, view_module_exit},
    {"call and load commands", script_commands_module_init, script_commands_module_exit},
    {"alpha-blend tables", blend_tables_module_init, nullptr},
};

}  // namespace

std::span<const Module> program_modules() { return kModules; }
