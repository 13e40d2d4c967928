// Start-up and tear-down of the stage: its slots, runners and commands.
#include "stage/stage_module.h"

#include "stage/action_command.h"
#include "stage/image_action.h"
#include "stage/order_commands.h"

namespace {

ActionCommand action_commands[kImagePorts];
ImgxCommand imgx_command;
FilterCommand filter_command;

const char* const kFolders[] = {"image/visual", "image/back", "image/actor"};
const char* const kCommandNames[kImagePorts] = {"img",  "img0", "img1", "img2", "img3", "img4",
                                                "img5", "img6", "img7", "img8", "img9"};

void reset_ports() {
  active_ports().clear();
  pending_ports().clear();
  for (int n = 0; n < kImagePorts; ++n) {
    ImagePort& port = image_ports()[size_t(n)];
    port = ImagePort();
    port.folder = kFolders[n < 2 ? n : 2];
    port.index = n;
    port.actor = n >= 2;
    ImageAction& runner = image_actions()[n];
    runner.port = &port;
    runner.current = Move();
    runner.timer.Reset();
    runner.queue.clear();
  }
}

}  // namespace

void stage_module_init() {
  reset_ports();
  for (int n = 0; n < kImagePorts; ++n) {
    action_commands[n].queue = &image_actions()[n].queue;
    register_command(kCommandNames[n], &action_commands[n]);
  }
  register_command("imgx", &imgx_command);
  register_command("filter", &filter_command);
}

void stage_module_exit() {
  for (ActionCommand& command : action_commands) unregister_command(&command);
  unregister_command(&imgx_command);
  unregister_command(&filter_command);
  reset_ports();
  filter_add = filter_sub = 0;
}
