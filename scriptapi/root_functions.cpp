// Root functions for data, the running story script, number parsing, the
// stage's image slots and filter, and hand-driven transitions. Each forwards
// to the engine operation it names.
#include <climits>
#include <cstdlib>

#include "foundation/text.h"
#include "foundation/timer.h"
#include "scriptapi/system_api.h"
#include "shell/closing.h"
#include "shell/interaction.h"
#include "stage/stage_module.h"
#include "view/image_view.h"

namespace {

constexpr SQInteger kExact = SQ_MATCHTYPEMASKSTRING;

SQInteger push_int(HSQUIRRELVM vm, int64_t value) {
  sq_pushinteger(vm, SQInteger(value));
  return 1;
}

// Base from the prefix ("0x" 16, "0" 8, else 10); out of range gives the
// nearest 32-bit limit.
SQInteger str2num(HSQUIRRELVM vm) {
  Squat p(vm, false);
  const long long value = std::strtoll(p.GetString(2, ""), nullptr, 0);
  return push_int(vm, value < INT32_MIN ? INT32_MIN : value > INT32_MAX ? INT32_MAX : value);
}

// Blocks without pumping. A negative time would be an endless sleep to the
// system call it stands for; it sleeps not at all. A sleep still going when
// the close's grace is over stops the script there.
SQInteger sleep(HSQUIRRELVM vm) {
  Squat p(vm, false);
  if (!sleep_unless_over(p.GetInt(2, 0), vm, 1)) return stop_script_after_quit(vm);
  return 0;
}

SQInteger script_name(HSQUIRRELVM vm) {
  sq_pushstring(vm, current_script_name().c_str(), -1);
  return 1;
}

SQInteger script_page(HSQUIRRELVM vm) { return push_int(vm, current_script_page()); }

SQInteger assign_image(HSQUIRRELVM vm) {
  Squat p(vm, false);
  the_stage().AssignImage(p.GetString(2, ""));
  return 0;
}

// Nothing queued may surface later on the emptied stage.
SQInteger clear_image(HSQUIRRELVM) {
  Stage& stage = the_stage();
  stage.ClearAll();
  stage.FinishActions();
  return 0;
}

SQInteger trans_begin(HSQUIRRELVM) {
  screen_view().TransBegin();
  return 0;
}

SQInteger trans_end(HSQUIRRELVM) {
  screen_view().TransEnd();
  return 0;
}

SQInteger render_trans(HSQUIRRELVM) {
  screen_view().RenderTrans();
  return 0;
}

// No mask: a crossfade; a mask: a hard wipe, or a soft one with "fade".
SQInteger trans_set(HSQUIRRELVM vm) {
  Squat p(vm, false);
  const int32_t ms = p.GetInt(2, 0);
  const std::string mask = p.GetString(3, "");
  int32_t type = ImageView::FADE;
  if (!mask.empty()) type = equal_ascii_nocase(p.GetString(4, ""), "fade") ? ImageView::MASK_SOFT : ImageView::MASK;
  screen_view().TransSet(type, ms, mask.c_str());
  return 0;
}

SQInteger assign_filter(HSQUIRRELVM vm) {
  Squat p(vm, false);
  the_stage().SetFilter(p.GetInt(2, 0), p.GetInt(3, 0));
  return 0;
}

}  // namespace

SQInteger data_function(HSQUIRRELVM vm);
SQInteger ini_function(HSQUIRRELVM vm);
SQInteger enum_files_function(HSQUIRRELVM vm);

namespace {

// In the order of the full table; the shell's, the sound's and the save
// functions have tables of their own.
constexpr RootFunction kRootFunctions[] = {
    {"data", data_function, ".s", kExact},
    {"ini", ini_function, ".s", kExact},
    {"str2num", str2num, ".s", kExact},
    {"Sleep", sleep, ".i", kExact},
    {"AssignImage", assign_image, ".s", kExact},
    {"ClearImage", clear_image, ".", kExact},
    {"TransBegin", trans_begin, ".", kExact},
    {"TransEnd", trans_end, ".", kExact},
    {"RenderTrans", render_trans, ".", kExact},
    {"TransSet", trans_set, ".nss", -2},
    {"AssignFilter", assign_filter, ".ii", kExact},
    {"ScriptName", script_name, ".", kExact},
    {"ScriptPage", script_page, ".", kExact},
    {"EnumFiles", enum_files_function, ".ss", -2},
};

}  // namespace

std::span<const RootFunction> root_functions() { return kRootFunctions; }
