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

template <class T>
void forget_methods() {
  SquatClass<T>::Methods().clear();
}

// Every script class in binding order, each binding in its own stack scope,
// with the method map its binder fills (if it has one), emptied at exit.
struct BoundClass {
  void (*bind)(HSQUIRRELVM vm);
  void (*forget)();
};
const BoundClass kBoundClasses[] = {
    {register_screen, forget_methods<ImageView>},
    {register_sprite, nullptr},
    {register_images, forget_methods<Frames>},
    {register_spot, nullptr},
    {register_spots, forget_methods<SpotMap>},
    {register_glyph, forget_methods<GlyphBuilder>},
    {[](HSQUIRRELVM) { bind_timer_class(); }, forget_methods<Timer>},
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
  for (const BoundClass& c : kBoundClasses) c.bind(vm);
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

// The method tables of the bound classes go first, then the rest; the system
// VM, its own unit, closes after.
void script_api_module_exit() {
  if (!state) return;
  for (const BoundClass& c : kBoundClasses)
    if (c.forget) c.forget();
  unregister_command(&state->system_command);
  clear_com_functions();
  state.reset();
}
