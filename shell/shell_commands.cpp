// The shell's story command "quit" and the movie's playing (see shell_commands.h).
#include "shell/shell_commands.h"

#include "foundation/error.h"
#include "foundation/path.h"
#include "platform/window_system.h"
#include "shell/game_config.h"
#include "shell/game_folder.h"
#include "shell/game_script.h"
#include "shell/game_window.h"
#include "shell/interaction.h"

namespace {

// The movie is polled once a second; its frames are presented meanwhile
// (only the main thread draws), on the settable clock.
void wait_second(GameWindowI& window) { window.WaitVideo(1000); }

}  // namespace

void play_movie(const std::string& name, bool skip) {
  if (shell_config("Movie") == 0) return;
  if (name.empty()) return;
  GameWindowI& window = main_window();
  // The reason is logged; the file and the story's place go beside it. The
  // loop below then finds nothing playing and returns.
  if (!window.PlayVideo(join_path(game_folder(), name).c_str()))
    log_message("%s: movie \"%s\" not played", game_script().Place().c_str(), name.c_str());
  const uint32_t ctrl_presses = window.CtrlPresses();
  wait_second(window);
  while (wait_for_input(0)) {
    const int32_t code = get_input_code();
    // Space skips as a click does: players press it to move the text on.
    // Ctrl, the story's skip key, pressed since the movie began or held.
    const bool ctrl = window.CtrlPresses() != ctrl_presses ||
                      (window.active && window_system() && window_system()->IsKeyDown(VK_CONTROL));
    const bool advance = code == ID_OK || code == ID_SPACE || ctrl;
    if ((skip && advance) || code == ID_CANCEL || !window.IsVideoPlaying()) break;
    wait_second(window);
  }
  window.StopVideo();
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
