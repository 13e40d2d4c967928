// The shell's unit and the game's run: the archives and the main loop.
#include "shell/shell_unit.h"

#include <cstdlib>
#include <ctime>
#include <exception>
#include <optional>

#include "foundation/error.h"
#include "foundation/file_system.h"
#include "foundation/module.h"
#include "foundation/path.h"
#include "foundation/run_failure.h"
#include "pack/pack_hash.h"
#include "pack/pack_storage.h"
#include "platform/window.h"
#include "shell/def_commands.h"
#include "shell/game_folder.h"
#include "shell/game_script.h"
#include "shell/game_window.h"
#include "shell/interaction.h"
#include "shell/shell_commands.h"
#include "shell/shell_parts.h"
#include "shell/static_data.h"

namespace {

// The unit's owners, made in this order and destroyed bottom up: the
// commands leave the registry first, the window object goes last.
struct ShellUnit {
  ShellPart<GameWindowI> window = make_game_window();
  ShellPart<Interaction> interaction = make_interaction();
  ShellPart<GameScriptI> script = make_game_script();
  ShellPart<SaveFolder> save_folder = make_save_folder();
  ShellPart<ReadMarkBook> marks = make_read_mark_book();
  ShellPart<SaveRecords> save_records = make_save_records();
  ShellPart<Closing> closing = make_closing();
  // The registry keeps their addresses while the unit runs.
  DefCommand def_command;
  VarCommand var_command;
  QuitCommand quit_command;
};

std::optional<ShellUnit> unit;

// An idle main loop (no script left) sleeps until a message comes: nothing
// else can give it work, and a timed wait would wake it for nothing.
constexpr int32_t kIdleWaitMs = -1;

}  // namespace

template <>
GameWindowI* running_part<GameWindowI>() { return unit ? unit->window.get() : nullptr; }
template <>
Interaction* running_part<Interaction>() { return unit ? unit->interaction.get() : nullptr; }
template <>
GameScriptI* running_part<GameScriptI>() { return unit ? unit->script.get() : nullptr; }
template <>
SaveFolder* running_part<SaveFolder>() { return unit ? unit->save_folder.get() : nullptr; }
template <>
ReadMarkBook* running_part<ReadMarkBook>() { return unit ? unit->marks.get() : nullptr; }
template <>
SaveRecords* running_part<SaveRecords>() { return unit ? unit->save_records.get() : nullptr; }
template <>
Closing* running_part<Closing>() { return unit ? unit->closing.get() : nullptr; }

void shell_module_init() {
  ShellUnit& u = unit.emplace();
  register_command("def", &u.def_command);
  register_command("var", &u.var_command);
  register_command("quit", &u.quit_command);
}

void shell_module_exit() {
  if (!unit) return;
  const ScriptCommand* const commands[] = {&unit->def_command, &unit->var_command, &unit->quit_command};
  for (const ScriptCommand* command : commands) unregister_command(command);
  unit.reset();
}

void open_packs() {
  const std::string folder = game_folder();
  resource_store().AddDirectory(folder.c_str());
  strings names;
  list_files(names, folder, "*.dat");
  for (const std::string& name : names) {
    const std::string path = join_path(folder, name);
    try {
      resource_store().AddPack(path.c_str(), pack_game_key());
    } catch (const std::exception&) {
      log_message("ロード失敗: %s", path.c_str());
    }
  }
}

namespace {

// A failing slice closes the game; the loop goes on to the quit.
bool run_slice(GameScriptI& script) {
  try {
    return script.Step();
  } catch (const std::exception& e) {
    close_on_failure(e);
    return true;
  }
}

}  // namespace

StoryPass story_pass(Interaction& interaction, GameWindowI& window, GameScriptI& script, bool main_loop) {
  const int32_t wait_ms = main_loop && script.instances.empty() ? kIdleWaitMs : 0;
  if (!pump_messages(interaction, window, wait_ms, false)) return StoryPass::kQuit;
  // Nothing that ran when a reset or a load replaced the story is left on
  // the main loop's stack here: the story goes on at its new place with the
  // flag down. A nested loop leaves the flag to end it.
  if (main_loop) end_restore(interaction);
  const bool more = run_slice(script);
  watch_story(interaction, script);
  return more ? StoryPass::kRan : StoryPass::kFinished;
}

// The owners are taken once a pass: the pump, the slice and the watch reach
// them through references, not through the unit at every call.
bool main_loop_pass() {
  ShellUnit& u = unit_state(unit, __func__);
  return story_pass(*u.interaction, *u.window, *u.script, true) != StoryPass::kQuit;
}

void run_game() {
  // A run's failures, and the first line it logged, are its own.
  forget_failures();
  open_packs();
  try {
    load_static_data();
    game_script().Jump("start");
  } catch (const std::exception& e) {
    // A game with nothing to run would be a black window for ever.
    close_on_failure(e);
  }
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  // The story's first slice runs before the input that came as the window
  // showed is acted on. What a key writes (Alt+Return the "Screen" setting)
  // needs the settings a game makes there; on a slow machine the key would
  // otherwise come first and be lost. The window's own first messages (its
  // paint, place and focus) are taken in before, and that input is held out
  // of the queue meanwhile, so that neither ends a first timed wait.
  const std::vector<Message> early_input = dispatch_all_but_input();
  run_slice(game_script());
  post_first(early_input);
  while (main_loop_pass()) {
  }
}
