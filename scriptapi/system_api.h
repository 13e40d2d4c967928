// The script API: everything the game's Squirrel scripts can call, registered
// once into system_vm at start-up (root functions, input-code constants,
// script classes, "com") together with the story command "system".
#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "foundation/module.h"
#include "sqbind/squat.h"

class ImageView;
class ScriptCommand;

// The start-up pair; a failing registration step is logged and skipped.
void script_api_module_init();
void script_api_module_exit();
inline constexpr Module kScriptApiUnit{"Squirrel script API", script_api_module_init, script_api_module_exit, 6};

// What the last Squirrel-defined story command ran from: its script's name
// and text-block number ("ScriptName", "ScriptPage"); "" and 0 before one ran.
const std::string& current_script_name();
int32_t current_script_page();

// The screen object of the hand-driven transitions, built by the set-up.
ImageView& screen_view();

// One native of the root table with its parameter check.
struct RootFunction {
  const char* name;
  SQFUNCTION fn;
  const char* mask;
  SQInteger count;
};

// The root functions, each family in registration order: data, stage and
// transitions; the shell's; the sound channels'; save data.
std::span<const RootFunction> root_functions();
std::span<const RootFunction> shell_root_functions();
std::span<const RootFunction> sound_root_functions();
std::span<const RootFunction> save_functions();
// Pushes a Squirrel bool and returns 1, the tail of the natives that answer yes or no.
inline SQInteger push_bool(HSQUIRRELVM vm, bool value) {
  sq_pushbool(vm, value ? SQTrue : SQFalse);
  return 1;
}

// The tail of a native that finds the script must stop after the quit: the
// call fails as the VM's interrupt does, and the VM asks its interrupt check
// at the next step, which keeps the script failing.
SQInteger stop_script_after_quit(HSQUIRRELVM vm);

// Natives over engine operations that take no argument: one that only runs
// the operation, one that answers its test as a Squirrel bool.
template <void (*Operation)()>
SQInteger run_operation(HSQUIRRELVM) {
  Operation();
  return 0;
}
template <bool (*Test)()>
SQInteger answer_test(HSQUIRRELVM vm) {
  return push_bool(vm, Test());
}

// Registers each into the table at idx; a failure is logged and the next goes on.
void register_functions(Squat& squat, SQInteger idx, std::span<const RootFunction> functions);
// The input codes, created in the constant table at idx.
void register_input_constants(Squat& squat, SQInteger idx);

// Parts of the set-up, each on system_vm with the stack top kept.
// The seven script classes, Screen first and Timer last.
void bind_classes(HSQUIRRELVM vm);
void bind_timer_class();
void make_var_object();
void make_com_object();
// Drops every com command (and its place in the command registry).
void clear_com_functions();
