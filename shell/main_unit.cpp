// The shell's unit and the game's run: the archives and the main loop.
#include "shell/main_unit.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <new>

#include "foundation/error.h"
#include "foundation/file_system.h"
#include "foundation/path.h"
#include "pack/pack_hash.h"
#include "pack/pack_storage.h"
#include "shell/def_commands.h"
#include "shell/game_folder.h"
#include "shell/game_script.h"
#include "shell/game_window.h"
#include "shell/interaction.h"
#include "shell/save_folder.h"
#include "shell/shell_commands.h"
#include "shell/static_data.h"

namespace {

// Commands live for the whole run; the registry keeps their addresses.
DefCommand def_command;
VarCommand var_command;
QuitCommand quit_command;

// An idle main loop (no script left) sleeps until a message comes: nothing
// else can give it work, and a timed wait would wake it for nothing.
constexpr int32_t kIdleWaitMs = -1;

// Memory the engine itself could not get has no log line of its own (script
// code reports its own as a script error): say it, and end the game with a
// status that is not success. The unit's init and exit put it back.
bool out_of_memory = false;

void note_out_of_memory() {
  out_of_memory = true;
  log_message("out of memory");
  std::fputs("tavi: out of memory\n", stderr);
}

}  // namespace

void shell_module_init() {
  out_of_memory = false;
  forget_save_directory();
  init_main_window();
  init_interaction();
  init_game_script();
  register_command("def", &def_command);
  register_command("var", &var_command);
  clear_read_marks();
  register_command("quit", &quit_command);
}

void shell_module_exit() {
  const ScriptCommand* const commands[] = {&def_command, &var_command, &quit_command};
  for (const ScriptCommand* command : commands) unregister_command(command);
  forget_save_directory();
  clear_read_marks();
  exit_game_script();
  exit_interaction();
  exit_main_window();
  out_of_memory = false;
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

bool main_loop_pass() {
  GameScriptI& script = game_script();
  if (!pump_messages(script.instances.empty() ? kIdleWaitMs : 0, false)) return false;
  // Nothing that ran when a reset or a load replaced the story is left on
  // the stack here: the story goes on at its new place with the flag down.
  end_restore();
  try {
    script.Step();
  } catch (const std::bad_alloc&) {
    note_out_of_memory();
    post_close_request();
  } catch (const std::exception&) {
    post_close_request();
  }
  return true;
}

int run_game() {
  open_packs();
  try {
    load_static_data();
    game_script().Jump("start");
  } catch (const std::bad_alloc&) {
    note_out_of_memory();
  } catch (const std::exception&) {
    // Already in the error log; the window stays open with nothing to run.
  }
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  while (main_loop_pass()) {
  }
  return out_of_memory ? 1 : 0;
}
