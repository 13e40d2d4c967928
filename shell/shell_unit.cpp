// The shell's unit and the game's run: the archives and the main loop.
#include "shell/main_unit.h"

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
#include "shell/shell_state.h"

namespace {

std::optional<ShellState> state;

// An idle main loop (no script left) sleeps until a message comes: nothing
// else can give it work, and a timed wait would wake it for nothing.
constexpr int32_t kIdleWaitMs = -1;

}  // namespace

ShellState::ShellState() {
  // Both made cleared here, so no first use makes them.
  screen.Create(4, 1280, 720);
  snapshot.Create(4, 1280, 720);
}

ShellState& shell_state(const char* accessor) {
  return unit_state(state, accessor);
}

ShellState* running_shell() { return state ? &*state : nullptr; }

void shell_module_init() {
  ShellState& s = state.emplace();
  register_command("def", &s.def_command);
  register_command("var", &s.var_command);
  register_command("quit", &s.quit_command);
}

void shell_module_exit() {
  if (!state) return;
  const ScriptCommand* const commands[] = {&state->def_command, &state->var_command, &state->quit_command};
  for (const ScriptCommand* command : commands) unregister_command(command);
  state.reset();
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

void run_slice() {
  try {
    game_script().Step();
  } catch (const std::exception& e) {
    close_on_failure(e);
  }
}

}  // namespace

bool main_loop_pass() {
  if (!pump_messages(game_script().instances.empty() ? kIdleWaitMs : 0, false)) return false;
  // Nothing that ran when a reset or a load replaced the story is left on
  // the stack here: the story goes on at its new place with the flag down.
  end_restore();
  run_slice();
  shell_state(__func__).story_watch.AfterSlice(game_script(), screen_handbacks());
  return true;
}

int run_game() {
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
  run_slice();
  post_first(early_input);
  while (main_loop_pass()) {
  }
  return run_failed() ? 1 : 0;
}
