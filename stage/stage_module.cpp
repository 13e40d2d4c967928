// Start-up and tear-down of the stage: its slots, runners and commands.
#include "stage/stage_module.h"

#include <optional>

#include "foundation/module.h"
#include "stage/action_command.h"
#include "stage/image_action.h"
#include "stage/order_commands.h"

namespace {

const char* const kFolders[] = {"image/visual", "image/back", "image/actor"};
const char* const kCommandNames[kImagePorts] = {"img",  "img0", "img1", "img2", "img3", "img4",
                                                "img5", "img6", "img7", "img8", "img9"};

// Everything the stage owns: made by init in its start state, gone at exit.
struct StageState {
  StageState() {
    for (int n = 0; n < kImagePorts; ++n) {
      ImagePort& port = ports[size_t(n)];
      port.folder = kFolders[n < 2 ? n : 2];
      port.index = n;
      port.actor = n >= 2;
      runners[n].port = &port;
      action_commands[n].queue = &runners[n].queue;
    }
  }
  StageState(const StageState&) = delete;
  StageState& operator=(const StageState&) = delete;

  std::array<ImagePort, kImagePorts> ports;
  std::vector<ImagePort*> active, pending;
  ImageAction runners[kImagePorts];
  ColorFilter filter;
  ActionCommand action_commands[kImagePorts];
  ImgxCommand imgx_command;
  FilterCommand filter_command;
};

std::optional<StageState> state;

StageState& stage_state(const char* accessor) {
  return unit_state(state, accessor);
}

}  // namespace

std::array<ImagePort, kImagePorts>& image_ports() { return stage_state("image_ports").ports; }
std::vector<ImagePort*>& active_ports() { return stage_state("active_ports").active; }
std::vector<ImagePort*>& pending_ports() { return stage_state("pending_ports").pending; }
ImageAction* image_actions() { return stage_state("image_actions").runners; }
ColorFilter& color_filter() { return stage_state("color_filter").filter; }

void stage_module_init() {
  StageState& s = state.emplace();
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
