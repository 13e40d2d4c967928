// The "var" object: var.NAME reads a story constant or variable cell by
// name, var.NAME = value writes a variable cell. The script host writes the
// line for an unknown name; the access then fails as a missing key.
#include "scriptapi/script_object.h"
#include "scriptapi/system_api.h"
#include "shell/game_script.h"
#include "sqbind/squat.h"

namespace {

// Cells hold integers: a float is truncated, every other kind stores 0.
SQInteger var_set(HSQUIRRELVM vm) {
  Squat p(vm, false);
  return set_variable_by_name(p.GetString(2, ""), p.GetInt(3, 0)) ? 0 : -1;
}

SQInteger var_get(HSQUIRRELVM vm) {
  Squat p(vm, false);
  int32_t value = 0;
  if (!get_variable_by_name(p.GetString(2, ""), value)) return -1;
  sq_pushinteger(vm, value);
  return 1;
}

}  // namespace

void make_var_object() { make_script_object("var", var_set, "xs.", var_get); }
