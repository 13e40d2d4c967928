#include "scriptapi/system_api.h"

#include <memory>

#include "sqbind/squat_class.h"
#include "sqbind/system_command.h"
#include "storyscript/command.h"
#include "view/image_view.h"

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

void register_system_api() {
  current_script_name.clear();
  if (!view) view = std::make_unique<ImageView>();
  open_system_vm();
  HSQUIRRELVM vm = system_vm.vm;
  {
    Squat::Section section(system_vm);
    sq_pushroottable(vm);
    register_functions(system_vm, sq_gettop(vm), root_functions());
    register_functions(system_vm, sq_gettop(vm), save_functions());
    sq_pushconsttable(vm);
    register_input_constants(system_vm, sq_gettop(vm));
  }
  bind_timer_class();
  make_var_object();
  make_com_object();
  register_command("system", &system_command);
}

void binder_maps_exit() { SquatClass<Timer>::Methods().clear(); }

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
