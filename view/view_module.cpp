// Start-up and tear-down of the view: the screen object and its commands,
// with "movie" and "reset".
#include "view/view_module.h"

#include <optional>

#include "foundation/module.h"
#include "view/effect_commands.h"
#include "view/page_commands.h"
#include "view/stop_commands.h"
#include "view/transition_commands.h"
#include "view/transition_images.h"

namespace {

// Everything the unit owns: made by init, gone at exit.
struct ViewState {
  // The three pictures every transition shares, zeroed at the start.
  ViewState() {
    // Each picture gets 4-byte pixels at 1280 x 720, all three the same size, so same_size lets
    // them be copied and blended one onto another.
    for (Image* image : {&to, &from, &mask}) image->Create(4, kViewWidth, kViewHeight);
  }
  Image from, to, mask;
  ViewCommand view_command;
  FadeCommand fade_command;
  WipeCommand wipe_command;
  PageCommand page_command;
  WaitCommand wait_command;
  ShakeCommand shake_command;
  FlashCommand flash_command;
  MovieCommand movie_command;
  ResetCommand reset_command;
};

// Empty before init and after exit; each accessor reaches it through unit_state with its own name.
std::optional<ViewState> state;

ViewState& view_state(const char* accessor) {
  return unit_state(state, accessor);
}

}  // namespace

Image& from_image() { return view_state("from_image").from; }
Image& to_image() { return view_state("to_image").to; }
Image& mask_image() { return view_state("mask_image").mask; }

void view_module_init() {
  // Commands are registered by address into the state, so the state must stay in place until exit
  // unregisters them.
  ViewState& s = state.emplace();
  register_command(".", &s.view_command);
  register_command("fade", &s.fade_command);
  register_command("wipe", &s.wipe_command);
  register_command("page", &s.page_command);
  register_command("wait", &s.wait_command);
  register_command("shake", &s.shake_command);
  register_command("flash", &s.flash_command);
  register_command("movie", &s.movie_command);
  register_command("reset", &s.reset_command);
}

void view_module_exit() {
  // Exit without a prior init does nothing.
  if (!state) return;
  ViewState& s = *state;
  const ScriptCommand* const commands[] = {&s.view_command,  &s.page_command,  &s.fade_command,
                                           &s.wipe_command,  &s.wait_command,  &s.shake_command,
                                           &s.flash_command, &s.movie_command, &s.reset_command};
  // Every command is unregistered before the state is destroyed, so no registered pointer outlives
  // its command.
  for (const ScriptCommand* command : commands) unregister_command(command);
  state.reset();
}
