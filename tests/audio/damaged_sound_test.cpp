// Damaged sound files through every way a game starts a sound: the story's
// commands and the script API's calls. Each logs one line naming the file and
// what is wrong with it, and the game goes on; a file cut short in its audio
// plays the part before the cut.
#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "audio/sound.h"
#include "audio/sound_channels.h"
#include "foundation/memory_stream.h"
#include "shell/interaction.h"
#include "storyscript/command.h"
#include "tests/audio/audio_fixture.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/command_context.h"
#include "tests/support/log_lines.h"
#include "tests/support/ogg_fixture.h"
#include "tests/support/temp_dir.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAVI_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TAVI_ASAN 1
#endif
#ifdef TAVI_ASAN
// The sanitizer's own count of the bytes in use (its allocator_interface.h,
// which GCC does not ship).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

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

// Whole files with something beside their pages, as taggers and packers
// leave them: libvorbisfile plays each in full, and so does the game, with no
// line in the log. Another sound of the same length and rate joins a chain.
TEST_F(DamagedSoundTest, WholeFilesWithTrailingDataOrATagInFrontPlayInFull) {
  const std::string whole = tone(8192);
  test::OggSpec second;
  second.samples = 8192;
  second.serial = 777;
  const std::string other = test::make_ogg(second);
  const int32_t one = static_cast<int32_t>(test::reference_decode(whole).pcm.size());
  ASSERT_GT(one, 0);
  std::string ape = "APETAGEX";
  ape += std::string("\xd0\x07\0\0", 4) + std::string(20, '\0') + "Title\0Tone" + "APETAGEX" + std::string(24, '\0');
  std::string id3v2 = std::string("ID3\x04\0\0\0\0\x02\0", 10) + std::string(256, '\0');
  struct Case {
    const char* what;
    std::string bytes;
    int32_t pcm;
  };
  const std::vector<Case> cases = {
      {"id3v1", whole + "TAG" + std::string(125, 't'), one},
      {"ape", whole + ape, one},
      {"zeros", whole + std::string(4096, '\0'), one},
      {"id3v2", id3v2 + whole, one},
      {"chain_junk", whole + "junk1234" + other, 2 * one},
      {"chain_trailing", whole + other + "TAG" + std::string(125, 't'), 2 * one},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t before = test::logged_messages().size();
    Sound sound;
    memory_in in(c.bytes.data(), static_cast<int32_t>(c.bytes.size()));
    sound.Open(in);
    sound.file_name = std::string("sound/se/") + c.what;
    ASSERT_NO_THROW(sound.Prepare());
    ASSERT_TRUE(sound.loader);
    EXPECT_EQ(sound.loader->size, c.pcm);
    EXPECT_EQ(test::logged_messages().size(), before);

    place("sound/se", std::string(c.what) + ".ogg", c.bytes);
    run_line("se", c.what);
    EXPECT_TRUE(sound_states()[kEffects].IsPlaying());
    EXPECT_EQ(test::logged_messages().size(), before);
    stop_all_sound();
  }
}

// The bytes the heap holds for the program now (ASan's own count under it:
// freed blocks it keeps in quarantine are not counted).
size_t heap_in_use() {
#ifdef TAVI_ASAN
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

// Opens the bytes as the resource lookup does, named, the given number of
// times; what the heap grew by.
size_t growth_over_opens(const std::string& bytes, int times) {
  auto open = [&] {
    Sound sound;
    memory_in in(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
    sound.Open(in);
    sound.file_name = "sound/se/chain";
    try {
      sound.Prepare();
    } catch (const std::exception&) {
    }
  };
  open();  // whatever is made once and kept
  const size_t before = heap_in_use();
  for (int i = 0; i < times; ++i) open();
  const size_t after = heap_in_use();
  return after > before ? after - before : 0;
}

// libvorbisfile leaks some 19 KB each time it opens this chain; the page walk
// has named it damaged already, so the library never sees it.
TEST_F(DamagedSoundTest, ADamagedChainIsRefusedByNameAndLeaksNothing) {
  const std::string chain = test::make_damaged_chain();
  place("sound/se", "chain.ogg", chain);
  const size_t before = test::logged_messages().size();
  run_line("se", "chain");
  std::vector<std::string> lines = test::logged_messages();
  lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(before));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("sound/se/chain: damaged at byte ")) << lines[0];
  EXPECT_TRUE(lines[0].ends_with("; not played")) << lines[0];
  EXPECT_FALSE(sound_states()[kEffects].IsPlaying());

  // 4,000 opens took 76 MB when the library saw the file; a whole file
  // opened as often takes nothing either.
  EXPECT_LT(growth_over_opens(chain, 4000), size_t{1} << 20);
  EXPECT_LT(growth_over_opens(tone(8192), 400), size_t{1} << 20);
}

}  // namespace
}  // namespace damaged_sound
