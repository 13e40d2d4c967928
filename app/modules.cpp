// The one table of module initialisers. C++ does not order static
// constructors across files, so each unit offers an explicit init/exit pair
// and the program runs them here, in this order, before anything touches files
// or the screen; ModuleScope tears them down in reverse. Story commands
// register themselves in the command registry from these initialisers.
//
// Start-up order (units not built yet keep their place as comments):
//   1. sound unit: its lock and the set of live sound ports
//   2. Squirrel's own statics
//   3. the set of sound-device buffers
//   4. stage: the eleven image slots and the image and filter commands
//   5. Squirrel script API: the VM, hooks, libraries, classes, "var", "com", "system"
//   6. game shell: window object, script host, resource store, shell commands
//   7. sound commands
//   8. view commands
//   9. pack key-check seed (a compile-time constant here: nothing to run)
//  10. line-breaking character sets
//  11. the "call" and "load" commands
//  12. the alpha-blend tables, last
#include "app/modules.h"

#include "graphics/blend_tables.h"
#include "pack/pack_storage.h"
#include "storyscript/script_commands.h"

namespace {

const Module kModules[] = {
    {"resource store", init_resource_store, exit_resource_store},
    {"call and load commands", script_commands_init, nullptr},
    {"alpha-blend tables", init_blend_tables, nullptr},
};

}  // namespace

std::span<const Module> program_modules() { return kModules; }
