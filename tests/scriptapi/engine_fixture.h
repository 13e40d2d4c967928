// The script API over the whole game shell unit and the sound channels: the
// main window on the test back end, and the five channels over the in-memory
// mixer (ticked by hand) on the device the window opens. The stage's fixture
// stays in place below them.
#pragma once
#include <string>

#include "platform/sound.h"
#include "platform/testing/test_sound_output.h"
#include "platform/testing/test_window_system.h"
#include "tests/audio/audio_fixture.h"
#include "tests/scriptapi/api_fixture.h"

namespace apitest {

class EngineApiTest : public ApiTest {
protected:
  std::vector<Module> Units() const override;
  WindowSystem& WindowBackEnd() override { return windows; }
  SoundOutput& SoundBackEnd() override { return output; }
  void SetUp() override;
  void TearDown() override;

  // Writes a loose resource file.
  static void Place(const std::string& folder, const std::string& name, const std::string& bytes);
  // Whether some line of the error log contains the text.
  static bool Logged(const std::string& text);

  TestWindowSystem windows;
  TestSoundOutput output;
};

}  // namespace apitest
