#include "scriptapi/system_api.h"

#include <memory>

#include "foundation/timer.h"
#include "graphics/image.h"
#include "graphics/text/glyph_builder.h"
#include "scriptapi/class_glyph.h"
#include "scriptapi/class_images.h"
#include "scriptapi/class_screen.h"
#include "scriptapi/class_spot.h"
#include "scriptapi/class_spots.h"
#include "scriptapi/class_sprite.h"
#include "sqbind/squat_class.h"
#include "sqbind/system_command.h"
#include "storyscript/command.h"
#include "view/image_view.h"
#include "view/spot_map.h"

std::string current_script_name;
int32_t current_script_page = 0;

namespace {

std::unique_ptr<ImageView> view;

}  // namespace

void forget_command(ScriptCommand* command) {
  CommandTable& table = command_table();
  for (auto it = table.begin(); it != table.end();)
    it = it->second == command ? table.erase(it) : std::next(it);
}

ImageView& screen_view() { return *view; }

void register_functions(Squat& squat, SQInteger idx, std::span<const RootFunction> functions) {
  for (const RootFunction& f : functions) squat.Func(idx, f.name, f.fn, f.mask, f.count);
}

// Each class binds in its own stack scope; Timer comes last.
void bind_classes(HSQUIRRELVM vm) {
  register_screen(vm);
  register_sprite(vm);
  register_images(vm);
  register_spot(vm);
  register_spots(vm);
  register_glyph(vm);
  bind_timer_class();
}

void register_system_api() {
  current_script_name.clear();
  if (!view) view = std::make_unique<ImageView>();
  open_system_vm();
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
  register_command("system", &system_command);
}

void binder_maps_exit() {
  SquatClass<Timer>::Methods().clear();
  SquatClass<GlyphBuilder>::Methods().clear();
  SquatClass<SpotMap>::Methods().clear();
  SquatClass<Frames>::Methods().clear();
  SquatClass<ImageView>::Methods().clear();
}

void script_api_module_exit() {
  binder_maps_exit();
  system_api_exit();
}

void system_api_exit() {
  forget_command(&system_command);
  close_system_vm();
  clear_com_functions();
  view.reset();
  current_script_name.clear();
}
