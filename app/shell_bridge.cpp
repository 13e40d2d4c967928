#include "app/shell_bridge.h"

#include "shell/game_config.h"
#include "shell/interaction.h"
#include "shell/shell_links.h"
#include "sqbind/squat.h"
#include "stage/image_port.h"
#include "stage/stage_services.h"

namespace {

class GameShellServices : public ShellServices {
public:
  bool PumpMessages(int32_t wait, bool reset) override { return pump_messages(wait, reset); }
  uint32_t InputCode() override { return static_cast<uint32_t>(get_input_code()); }
  void CancelSkip() override { cancel_skip(); }
  bool InSkip() override { return in_skip(); }
  void PresentScreen() override { present_screen(); }
  Image& ScreenImage() override { return screen_image(); }
  int32_t GetConfig(const std::string& key) override { return shell_config(key.c_str()); }
};

class GameScriptHooks : public ScriptHooks {
public:
  std::string Call(const std::string& function, const std::string& argument) override {
    return system_vm.vm ? call_script_hook(function.c_str(), argument) : std::string();
  }
};

GameShellServices services;
GameScriptHooks hooks;

}  // namespace

void shell_bridge_init() {
  set_shell_services(&services);
  set_script_hooks(&hooks);
  shell_links().clear_stage = clear_stage;
}

void shell_bridge_exit() {
  shell_links().clear_stage = nullptr;
  set_script_hooks(nullptr);
  set_shell_services(nullptr);
}
