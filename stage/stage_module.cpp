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

// The commands are statics that outlive the module, so a restart (the tests
// run one per test) finds them registered already and must not log them as
// defined twice.
void register_once(const char* name, ScriptCommand* command) {
  const auto it = command_table().find(command_hash(name));
  if (it != command_table().end() && it->second == command) return;
  register_command(name, command);
}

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
    register_once(kCommandNames[n], &action_commands[n]);
  }
  register_once("imgx", &imgx_command);
  register_once("filter", &filter_command);
}

void stage_module_exit() {
  reset_ports();
  filter_add = filter_sub = 0;
}
