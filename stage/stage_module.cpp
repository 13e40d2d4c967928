// Start-up and tear-down of the stage: the Stage, its slots and runners,
// and its commands.
#include "stage/stage_module.h"

#include <optional>

#include "foundation/module.h"
#include "stage/action_command.h"
#include "stage/order_commands.h"

namespace {

const char* const kFolders[] = {"image/visual", "image/back", "image/actor"};
const char* const kCommandNames[kImagePorts] = {"img",  "img0", "img1", "img2", "img3", "img4",
                                                "img5", "img6", "img7", "img8", "img9"};

// Everything the unit owns: made by init in its start state, gone at exit.
struct StageUnit {
  StageUnit() {
    for (int n = 0; n < kImagePorts; ++n) action_commands[n].slot = n;
  }
  StageUnit(const StageUnit&) = delete;
  StageUnit& operator=(const StageUnit&) = delete;

  Stage stage;
  ActionCommand action_commands[kImagePorts];
  ImgxCommand imgx_command;
  FilterCommand filter_command;
};

std::optional<StageUnit> state;

}  // namespace

Stage::Stage() {
  for (int n = 0; n < kImagePorts; ++n) {
    ImagePort& port = ports_[size_t(n)];
    port.folder = kFolders[n < 2 ? n : 2];
    port.index = n;
    port.actor = n >= 2;
    runners_[n].port = &port;
  }
}

Stage& the_stage() { return unit_state(state, "the_stage").stage; }

void stage_module_init() {
  StageUnit& s = state.emplace();
  for (int n = 0; n < kImagePorts; ++n) register_command(kCommandNames[n], &s.action_commands[n]);
  register_command("imgx", &s.imgx_command);
  register_command("filter", &s.filter_command);
}

void stage_module_exit() {
  if (!state) return;
  for (ActionCommand& command : state->action_commands) unregister_command(&command);
  unregister_command(&state->imgx_command);
  unregister_command(&state->filter_command);
  state.reset();
}
