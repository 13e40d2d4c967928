#include "app/shell_bridge.h"

#include "audio/audio_services.h"
#include "audio/sound_channels.h"
#include "audio/sound_port.h"
#include "audio/sound_record.h"
#include "shell/game_config.h"
#include "shell/game_script.h"
#include "shell/interaction.h"
#include "shell/save_block.h"
#include "shell/shell_links.h"
#include "sqbind/path_converter.h"
#include "sqbind/squat.h"
#include "squirrel/sqstdio.h"
#include "stage/image_port.h"
#include "stage/stage_record.h"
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

class GameAudioServices : public AudioServices {
public:
  bool InSkip() override { return in_skip(); }
  bool InRestore() override { return in_restore(); }
  void AccessFlag(const std::string& name) override { access_flag(name.c_str()); }
  int32_t GetConfig(const char* key) override { return shell_config(key); }
};

GameShellServices services;
GameScriptHooks hooks;
GameAudioServices audio;

}  // namespace

void shell_bridge_init() {
  set_shell_services(&services);
  set_script_hooks(&hooks);
  set_audio_services(&audio);
  ShellLinks& links = shell_links();
  links.clear_stage = clear_stage;
  links.stop_all_sound = stop_all_sound;
  links.sound_shutdown = sound_shutdown;
  // The save block's sections after the running scripts, in this order.
  register_save_record({"sound", save_sound, read_sound});
  register_save_record({"stage", save_stage, read_stage});
  sqstd_setpathconverter(engine_path_converter);
}

void shell_bridge_exit() {
  sqstd_setpathconverter(nullptr);
  clear_save_records();
  ShellLinks& links = shell_links();
  links.sound_shutdown = nullptr;
  links.stop_all_sound = nullptr;
  links.clear_stage = nullptr;
  set_audio_services(nullptr);
  set_script_hooks(nullptr);
  set_shell_services(nullptr);
}
