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
#include "shell/shell_unit.h"
#include "shell/static_data.h"

namespace apitest {

// The shell's whole unit (its commands too) and the sound channels, on a
// window of their own; creating the window opens the sound device.
std::vector<Module> EngineApiTest::Units() const {
  std::vector<Module> units = ApiTest::Units();
  units.push_back(kSoundUnit);
  units.push_back(kSoundCommandsUnit);
  return units;
}

void EngineApiTest::SetUp() {
  ApiTest::SetUp();
  set_sound_thread_enabled(false);
}

void EngineApiTest::TearDown() {
  sound_shutdown();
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
