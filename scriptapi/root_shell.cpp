// Root functions over the game shell: the message pump, the caption,
// declarations, input codes, flags and read marks, the running story
// scripts, the window mode, and the skip and auto switches. Each forwards to the shell operation it names.
#include <exception>

#include "foundation/text.h"
#include "scriptapi/system_api.h"
#include "shell/closing.h"
#include "shell/game_script.h"
#include "shell/interaction.h"
#include "shell/shell_commands.h"
#include "shell/static_data.h"

namespace {

constexpr SQInteger kExact = SQ_MATCHTYPEMASKSTRING;

// Pumps with the input cleared: 1 while the game runs, 0 once it is
// closing, at once. A script still waiting when the close's grace is over
// is stopped there.
SQInteger wait(HSQUIRRELVM vm) {
  Squat p(vm, false);
  if (code_must_stop(vm, 1)) return stop_script_after_quit(vm);
  sq_pushinteger(vm, wait_for_input(p.GetInt(2, 0)) ? 1 : 0);
  return 1;
}

SQInteger title(HSQUIRRELVM vm) {
  Squat p(vm, false);
  set_title(p.GetString(2, ""));
  return 0;
}

// Names from the second argument on; one that is not a string is an empty
// name, which the declaration refuses. A refused declaration fails the call
// with the engine's text (already in the error log).
SQInteger def(HSQUIRRELVM vm) {
  Squat p(vm, false);
  strings names;
  for (SQInteger i = 3; i <= sq_gettop(vm); ++i) names.push_back(p.GetString(i, ""));
  try {
    declare_variables(p.GetString(2, ""), names);
  } catch (const std::exception& e) {
    return p.Throw("%s", e.what());
  }
  return 0;
}

// Polls without clearing; a non-zero code is injected, and the caller still
// learns what was there before.
SQInteger event(HSQUIRRELVM vm) {
  Squat p(vm, false);
  const int32_t old = get_input_code();
  const int32_t code = p.GetInt(2, 0);
  if (code != 0) post_input_code(code);
  sq_pushinteger(vm, old);
  return 1;
}

SQInteger access_flag_fn(HSQUIRRELVM vm) {
  Squat p(vm, false);
  access_flag(p.GetString(2, ""));
  return 0;
}

SQInteger is_declared_fn(HSQUIRRELVM vm) {
  Squat p(vm, false);
  return push_bool(vm, is_declared(p.GetString(2, "")));
}

SQInteger is_readed_fn(HSQUIRRELVM vm) {
  Squat p(vm, false);
  return push_bool(vm, is_readed(p.GetString(2, ""), p.GetInt(3, 0)));
}

// The shell's answer (whether a close was posted) is not the script's.
SQInteger quit_game_fn(HSQUIRRELVM) {
  quit_game();
  return 0;
}

SQInteger script_eval_fn(HSQUIRRELVM vm) {
  Squat p(vm, false);
  script_eval(p.GetString(2, ""));
  return 0;
}

constexpr RootFunction kShellFunctions[] = {
    {"title", title, ".s", kExact},
    {"wait", wait, ".i", kExact},
    {"def", def, ".ss", -3},
    {"IsDeclared", is_declared_fn, ".s", kExact},
    {"event", event, ".i", -1},
    {"AccessFlag", access_flag_fn, ".s", kExact},
    {"RestoreScreen", run_operation<restore_screen>, ".", kExact},
    {"SwitchSkip", run_operation<switch_skip>, ".", kExact},
    {"SwitchAuto", run_operation<switch_auto>, ".", kExact},
    {"InSkip", answer_test<in_skip>, ".", kExact},
    {"InAuto", answer_test<in_auto>, ".", kExact},
    {"InRestore", answer_test<in_restore>, ".", kExact},
    {"IsMouseInput", answer_test<input_by_mouse>, ".", kExact},
    {"IsRepeatInput", answer_test<input_by_repeat>, ".", kExact},
    {"IsMouseDown", answer_test<left_button_down>, ".", kExact},
    {"CancelSkip", run_operation<cancel_skip>, ".", kExact},
    {"CancelAuto", run_operation<cancel_auto>, ".", kExact},
    {"IsReaded", is_readed_fn, ".si", kExact},
    {"ResetGame", run_operation<reset_game>, ".", kExact},
    {"QuitGame", quit_game_fn, ".", kExact},
    {"ScriptReset", run_operation<script_reset>, ".", kExact},
    {"ScriptEval", script_eval_fn, ".s", kExact},
};

}  // namespace

SQInteger stop_script_after_quit(HSQUIRRELVM vm) {
  sq_interruptnow(vm);
  return sq_throwerror(vm, "the script was interrupted");
}

std::span<const RootFunction> shell_root_functions() { return kShellFunctions; }
