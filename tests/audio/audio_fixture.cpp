// AudioTest: the sound device over the in-memory mixer (see audio_fixture.h).
#include "tests/audio/audio_fixture.h"

#include <filesystem>
#include <fstream>
#include <memory>

#include "audio/audio_module.h"
#include "audio/sound_port.h"
#include "audio/sound_resource.h"
#include "foundation/timer.h"
#include "pack/pack_storage.h"
#include "platform/sound_mixer.h"
#include "shell/game_script.h"
#include "shell/game_window.h"
#include "shell/interaction.h"
#include "shell/shell_unit.h"
#include "sqbind/squat.h"
#include "tests/support/ogg_fixture.h"
#include "tests/support/units.h"

namespace audiotest {

// Builds each distinct tone once and caches it under a key of its settings and comments (2
// channels, 44100 Hz, 48000 samples and comment "A=b" give "48000/2/44100/A=b"), so the returned
// reference stays valid for the rest of the run.
const std::string& tone(int64_t samples, int channels, int rate,
                        const std::vector<std::string>& comments) {
  static std::map<std::string, std::unique_ptr<std::string>> cache;
  std::string key = std::to_string(samples) + "/" + std::to_string(channels) + "/" +
                    std::to_string(rate);
  for (const std::string& c : comments) key += "/" + c;
  auto& slot = cache[key];
  if (!slot) slot = std::make_unique<std::string>(test::make_ogg({channels, rate, samples, comments}));
  return *slot;
}

// Caches by the string's address, not its contents, so it suits strings with a fixed address such
// as those from tone; an equal copy elsewhere is decoded again.
const std::string& tone_pcm(const std::string& ogg) {
  static std::map<const std::string*, std::unique_ptr<std::string>> cache;
  auto& slot = cache[&ogg];
  if (!slot) slot = std::make_unique<std::string>(test::reference_decode(ogg).pcm);
  return *slot;
}

// Opens like an Ogg stream, with 400 filler bytes after.
std::string garbage() { return std::string("OggS") + std::string(400, '\x5a'); }

// The output is set before the units start; with the sound thread off, mixing happens only when
// render asks for it.
void AudioTest::SetUp() {
  set_sound_output(&output);
  // The channels read their settings from the engine's VM.
  test::start_units({kSoundUnit, kSoundDeviceUnit, kSystemVmUnit, kResourceStoreUnit, kShellUnit, kSoundCommandsUnit});
  set_sound_thread_enabled(false);
  device.Init(1);
  std::filesystem::create_directories("loose");
  resource_store().AddDirectory("loose");
}

// Undoes SetUp in reverse, clearing the output last.
void AudioTest::TearDown() {
  sound_shutdown();
  device.Term();
  test::end_units();
  set_sound_output(nullptr);
}

void AudioTest::place(const std::string& folder, const std::string& name, const std::string& bytes) {
  std::filesystem::create_directories("loose/" + folder);
  std::ofstream("loose/" + folder + "/" + name, std::ios::binary) << bytes;
}

// Interleaved stereo: 512 frames fill 1024 samples.
std::vector<int16_t> AudioTest::render(int32_t frames) {
  std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
  sound_mixer().Render(out.data(), frames);
  return out;
}

bool AudioTest::silent(const std::vector<int16_t>& samples) {
  for (int16_t s : samples)
    if (s != 0) return false;
  return true;
}

// ASSERT_TRUE only returns from this helper on failure, so callers go on unless they check
// HasFatalFailure.
void AudioTest::open(Sound& sound, const char* folder, const char* name) {
  ASSERT_TRUE(load_sound_resource(sound, folder, name)) << folder << "/" << name;
}

}  // namespace audiotest
