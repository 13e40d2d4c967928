// One sound through SDL's disk audio driver: a short sound gives samples
// that are not silent, and stopping all sound gives silence.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <cstdlib>
#include <unistd.h>

#include "audio/audio_module.h"
#include "audio/sound_channels.h"
#include "audio/sound_port.h"
#include "pack/pack_storage.h"
#include "platform/sdl2/sdl_sound_output.h"
#include "platform/sound.h"
#include "shell/shell_unit.h"
#include "tests/audio/audio_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/units.h"

using namespace audiotest;

namespace {

// The driver writes faster than real time, so the file grows by megabytes:
// look at its size and read only the part asked for.
size_t written_size() {
  std::error_code error;
  const auto size = std::filesystem::file_size("sound.raw", error);
  return error ? 0 : size;
}

std::string written_from(size_t offset) {
  std::ifstream in("sound.raw", std::ios::binary);
  in.seekg(static_cast<std::streamoff>(offset));
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool silent_bytes(const std::string& bytes) {
  for (char c : bytes)
    if (c != 0) return false;
  return true;
}

void wait_for_growth(size_t from, size_t by) {
  for (int i = 0; i < 500 && written_size() < from + by; ++i)
    usleep(10000);
}

TEST(DiskAudio, ASoundIsHeardAndStoppingAllSoundSilencesIt) {
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", "sound.raw", 1);
  setenv("SDL_DISKAUDIODELAY", "5", 1);
  {
    SdlSoundOutput output;
    set_sound_output(&output);
    // Music asks the shell's interrupt flag before it starts.
    test::Units units({kSoundUnit, kSoundDeviceUnit, kResourceStoreUnit, kShellUnit, kSoundCommandsUnit});
    XSound device;
    device.Init(1);
    resource_store().AddDirectory("loose");
    std::filesystem::create_directories("loose/sound/bgm");
    test::write_file("loose/sound/bgm/tone.ogg", tone(44100 * 3));

    play_music("tone", true, 100);
    size_t start = written_size();
    wait_for_growth(start, 44100);
    std::string heard = written_from(start);
    EXPECT_FALSE(silent_bytes(heard));

    stop_all_sound();
    // What the driver had queued may still arrive; after that, silence.
    wait_for_growth(written_size(), 16384);
    size_t quiet_from = written_size();
    wait_for_growth(quiet_from, 16384);
    EXPECT_TRUE(silent_bytes(written_from(quiet_from)));

    sound_shutdown();
    device.Term();
  }
  set_sound_output(nullptr);
}

}  // namespace
