// Registers the script API into the system VM: functions, constants, classes.
#include "scriptapi/system_api.h"

#include <optional>

#include "foundation/module.h"
#include "foundation/timer.h"
#include "graphics/image.h"
#include "scriptapi/class_glyph.h"
#include "scriptapi/class_images.h"
#include "scriptapi/class_screen.h"
#include "scriptapi/class_spot.h"
#include "scriptapi/class_spots.h"
#include "scriptapi/class_sprite.h"
#include "scriptapi/script_api_state.h"
#include "scriptapi/system_command.h"
#include "sqbind/squat_class.h"
#include "storyscript/command.h"
#include "text/glyph_builder.h"
#include "view/image_view.h"
#include "view/spot_map.h"

namespace {

std::optional<ScriptApiState> state;

// Every script class in binding order, each binding in its own stack scope.
// The bound methods live in their closures, so the VM takes them with it.
void (*const kBoundClasses[])(HSQUIRRELVM vm) = {
    register_screen, register_sprite, register_images, register_spot,
    register_spots,  register_glyph,  [](HSQUIRRELVM) { bind_timer_class(); },
};

}  // namespace

ScriptApiState& script_api_state(const char* accessor) {
  return unit_state(state, accessor);
}

ImageView& screen_view() { return script_api_state(__func__).view; }
const std::string& current_script_name() { return script_api_state(__func__).script_name; }
int32_t current_script_page() { return script_api_state(__func__).script_page; }

void register_functions(Squat& squat, SQInteger idx, std::span<const RootFunction> functions) {
  for (const RootFunction& f : functions) squat.Func(idx, f.name, f.fn, f.mask, f.count);
}

void bind_classes(HSQUIRRELVM vm) {
  for (auto bind : kBoundClasses) bind(vm);
}

void script_api_module_init() {
  // The system VM's unit starts before this one.
  if (!system_vm.vm) unit_not_started("system_vm");
  ScriptApiState& s = state.emplace();
  HSQUIRRELVM vm = system_vm.vm;
  {
    Squat::Section section(system_vm);
    sq_pushroottable(vm);
    const SQInteger root = sq_gettop(vm);
    register_functions(system_vm, root, root_functions());
    register_functions(system_vm, root, shell_root_functions());
    register_functions(system_vm, root, sound_root_functions());
    register_functions(system_vm, root, save_functions());
    sq_pushconsttable(vm);
    register_input_constants(system_vm, sq_gettop(vm));
  }
  bind_classes(vm);
  make_var_object();
  make_com_object();
  register_command("system", &s.system_command);
}

// The system VM, its own unit, closes after.
void script_api_module_exit() {
  if (!state) return;
  unregister_command(&state->system_command);
  clear_com_functions();
  state.reset();
}
