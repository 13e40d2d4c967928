// The shell's story commands "movie", "reset" and "quit" (see shell_commands.h).
#include "shell/shell_commands.h"

#include "foundation/path.h"
#include "platform/window_system.h"
#include "shell/game_config.h"
#include "shell/game_folder.h"
#include "shell/game_script.h"
#include "shell/game_window.h"
#include "shell/interaction.h"
#include "shell/shell_links.h"

namespace {

bool is_skip_word(const std::string& word) {
  if (word.size() != 4) return false;
  const char* skip = "skip";
  for (size_t i = 0; i < 4; ++i)
    if ((word[i] | 0x20) != skip[i]) return false;
  return true;
}

// The movie is polled once a second; its frames are presented meanwhile
// (only the main thread draws), on the settable clock.
void wait_second(GameWindowI& window) { window.WaitVideo(1000); }

}  // namespace

void MovieCommand::Compile(Context& context, const Arg& words) {
  Param param;
  param["name"].text = words.empty() ? std::string() : words[0];
  param["skip"].number = words.size() > 1 && is_skip_word(words[1]) ? 1 : 0;
  context.Emit(param);
}

void MovieCommand::Execute(Instance&, Param& param) {
  shell_stop_all_sound();
  if (shell_config("Movie") == 0) return;
  const std::string name = param["name"].text;
  const bool skip = param["skip"].number != 0;
  if (name.empty()) return;
  GameWindowI& window = main_window();
  try {
    window.PlayVideo(join_path(game_folder(), name).c_str());
  } catch (const std::exception&) {
    // Already logged; the command finds nothing playing and returns.
  }
  wait_second(window);
  while (pump_messages(0, true)) {
    const int32_t code = get_input_code();
    // Space skips as a click does: players press it to move the text on.
    const bool advance = code == ID_OK || code == ID_SPACE;
    if ((skip && advance) || code == ID_CANCEL || !window.IsVideoPlaying()) break;
    wait_second(window);
  }
  window.StopVideo();
}

void ResetCommand::Compile(Context& context, const Arg&) {
  Param param;
  context.Emit(param);
}

void ResetCommand::Execute(Instance&, Param&) {
  shell_stop_all_sound();
  shell_clear_stage();
  script_reset();
}

void QuitCommand::Compile(Context& context, const Arg&) {
  Param param;
  context.Emit(param);
}

void QuitCommand::Execute(Instance&, Param&) { quit_game(); }

void set_title(const char* text) {
  GameWindowI& window = main_window();
  if (window.handle && window_system()) window_system()->SetTitle(window.handle, text);
}

void reset_game() {
  game_script().Jump("title");
  begin_restore();
}

bool quit_game() {
  const bool posted = post_close_request();
  begin_restore();
  return posted;
}
