// The script API over the real game shell and sound channels: the main
// window on the test back end, the script host reading story scripts from
// loose/script, and the five channels over the in-memory mixer (ticked by
// hand) on the device the window opens. The stage's fakes stay in place below them.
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
  void SetUp() override;
  void TearDown() override;

  // Writes loose/script/NAME.txt.
  static void WriteScript(const std::string& name, const std::string& source);
  // Writes a loose resource file.
  static void Place(const std::string& folder, const std::string& name, const std::string& bytes);
  // Starts the story script and steps it until no instance is left (or a
  // step limit), as the main loop would, without pumping.
  static void RunStoryScript(const std::string& name);
  // Whether some line of the error log contains the text.
  static bool Logged(const std::string& text);

  TestWindowSystem windows;
  TestSoundOutput output;
};

}  // namespace apitest
