// Start-up and tear-down of the view: the screen object and its commands,
// with "movie" and "reset".
#include "view/view_module.h"

#include "view/effect_commands.h"
#include "view/page_commands.h"
#include "view/stop_commands.h"
#include "view/transition_commands.h"
#include "view/transition_images.h"

namespace {

ViewCommand view_command;
FadeCommand fade_command;
WipeCommand wipe_command;
PageCommand page_command;
WaitCommand wait_command;
ShakeCommand shake_command;
FlashCommand flash_command;
MovieCommand movie_command;
ResetCommand reset_command;

}  // namespace

void view_module_init() {
  create_transition_images();
  register_command(".", &view_command);
  register_command("fade", &fade_command);
  register_command("wipe", &wipe_command);
  register_command("page", &page_command);
  register_command("wait", &wait_command);
  register_command("shake", &shake_command);
  register_command("flash", &flash_command);
  register_command("movie", &movie_command);
  register_command("reset", &reset_command);
}

void view_module_exit() {
  const ScriptCommand* const commands[] = {&view_command, &page_command, &fade_command, &wipe_command,
                                           &wait_command, &shake_command, &flash_command,
                                           &movie_command, &reset_command};
  for (const ScriptCommand* command : commands) unregister_command(command);
  release_transition_images();
}
