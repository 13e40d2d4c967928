// EngineApiTest: the script API over the shell and the sound channels.
#include "tests/scriptapi/engine_fixture.h"

#include <filesystem>
#include <fstream>

#include "audio/audio_module.h"
#include "audio/sound_channels.h"
#include "audio/sound_port.h"
#include "platform/window.h"
#include "shell/game_window.h"
#include "shell/interaction.h"
#include "shell/main_unit.h"
#include "shell/static_data.h"

namespace apitest {

void EngineApiTest::SetUp() {
  ApiTest::SetUp();
  DropWindow();
  window_module_init();
  set_window_system(&windows);
  xsound_module_init();
  set_sound_output(&output);
  sound_module_init();
  set_sound_thread_enabled(false);
  // The shell's whole unit (its commands too) on a window of its own;
  // creating the window opens the sound device.
  shell_module_init();
  main_window().Create();
  sound_command_module_init();
}

void EngineApiTest::TearDown() {
  sound_command_module_exit();
  sound_shutdown();
  if (main_window().handle) destroy_window(main_window().handle);
  shell_module_exit();
  sound_module_exit();
  xsound_module_exit();
  set_sound_output(nullptr);
  set_window_system(nullptr);
  window_module_exit();
  ApiTest::TearDown();
}

void EngineApiTest::Place(const std::string& folder, const std::string& name, const std::string& bytes) {
  std::filesystem::create_directories("loose/" + folder);
  std::ofstream("loose/" + folder + "/" + name, std::ios::binary) << bytes;
}

bool EngineApiTest::Logged(const std::string& text) {
  for (const std::string& line : log())
    if (line.find(text) != std::string::npos) return true;
  return false;
}

}  // namespace apitest
