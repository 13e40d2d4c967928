// Damaged sound files through every way a game starts a sound: the story's
// commands and the script API's calls. Each logs one line naming the file and
// what is wrong with it, and the game goes on; a file cut short in its audio
// plays the part before the cut.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "audio/sound_channels.h"
#include "shell/interaction.h"
#include "storyscript/command.h"
#include "tests/audio/audio_fixture.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/command_context.h"
#include "tests/support/log_lines.h"
#include "tests/support/ogg_fixture.h"
#include "tests/support/temp_dir.h"

using namespace audiotest;

namespace damaged_sound {
namespace {

void run_line(const char* word, const std::string& name) {
  ScriptCommand* command = find_command(word);
  ScriptCommand::Param param;
  param.entries = test::compile_words(*command, {name}).at(0);
  test::IdleInstance instance;
  command->Execute(instance, param);
}

// What ffmpeg writes for a half-second tone with the given codec and file.
std::string ffmpeg_sound(const std::string& codec, const std::string& file) {
  const std::string command = "ffmpeg -v error -nostdin -y -f lavfi -i sine=frequency=440:duration=0.5 -c:a " +
                              codec + " " + file;
  if (std::system(command.c_str()) != 0) return "";
  return test::read_file(file);
}

struct SoundEntry {
  const char* what;
  const char* folder;
  const char* prefix;  // of the file name the call looks up
  int32_t channel;
  std::function<void(const std::string&)> start;
};

const std::vector<SoundEntry>& sound_entries() {
  static const std::vector<SoundEntry> all = {
      {".bgm", "sound/bgm", "", kMusic, [](const std::string& n) { run_line("bgm", n); }},
      {".se", "sound/se", "", kEffects, [](const std::string& n) { run_line("se", n); }},
      {".voice", "voice", "", kVoice, [](const std::string& n) { run_line("voice", n); }},
      {"PlayMusic", "sound/bgm", "", kMusic, [](const std::string& n) { play_music(n, true, 100); }},
      {"PlaySound", "sound/se", "", kEffects, [](const std::string& n) { play_sound(n); }},
      {"PlayVoice", "voice", "", kVoice, [](const std::string& n) { play_voice(n, 100); }},
      {"sound", "sound/se", "se_", kSystem, [](const std::string& n) { play_system_sound(n); }},
  };
  return all;
}

class DamagedSoundTest : public AudioTest {};

TEST_F(DamagedSoundTest, IsLoggedByNameAndTheGameGoesOn) {
  test::set_game_config({{"VolSYS", 100}});
  const std::string whole = tone(132300);
  // Cut inside the last page: the audio before it decodes.
  const size_t cut = test::last_page_start(whole) + 100;
  struct Case {
    const char* what;
    std::string bytes;
    std::string why;  // after "FOLDER/NAME: "
    bool plays;
  };
  const std::string mp3 = ffmpeg_sound("libmp3lame", "tone.mp3");
  const std::string opus = ffmpeg_sound("libopus", "tone.ogg");
  ASSERT_FALSE(mp3.empty());
  ASSERT_FALSE(opus.empty());
  const std::vector<Case> cases = {
      {"mp3", mp3, "not Ogg Vorbis but MP3 data; not played", false},
      {"opus", opus, "Ogg Opus, not Ogg Vorbis; not played", false},
      {"empty", "", "an empty file; not played", false},
      {"cut_in_headers", whole.substr(0, 1000), "cut short at byte 1000; not played", false},
      {"cut_in_audio", whole.substr(0, cut), "cut short at byte " + std::to_string(cut) + "; plays as far as it decodes",
       true},
  };
  for (const Case& c : cases) {
    for (const SoundEntry& e : sound_entries()) {
      // A name of its own for every row, so no line repeats another.
      const std::string name = std::string(c.what) + "_" + std::to_string(&e - sound_entries().data());
      SCOPED_TRACE(std::string(c.what) + " through " + e.what);
      place(e.folder, e.prefix + name + ".ogg", c.bytes);
      cancel_skip();
      const size_t before = test::logged_messages().size();
      EXPECT_NO_THROW(e.start(name));
      std::vector<std::string> lines = test::logged_messages();
      lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(before));
      EXPECT_EQ(lines, std::vector<std::string>{std::string(e.folder) + "/" + e.prefix + name + ": " + c.why});
      EXPECT_EQ(sound_states()[e.channel].IsPlaying(), c.plays);
      if (c.plays) {
        EXPECT_FALSE(silent(render(4096)));
      }
      stop_all_sound();
      sound_states()[kSystem].Stop();
    }
  }
}

TEST_F(DamagedSoundTest, AWholeFileSaysNothing) {
  place("sound/se", "fine.ogg", tone(8192));
  run_line("se", "fine");
  EXPECT_TRUE(sound_states()[kEffects].IsPlaying());
  EXPECT_TRUE(test::logged_messages().empty());
}

}  // namespace
}  // namespace damaged_sound
