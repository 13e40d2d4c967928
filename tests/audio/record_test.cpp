// The sound record of saves: its bytes, what loading restarts, missing
// files, long names and records that end early.
#include <gtest/gtest.h>

#include <stdexcept>

#include "audio/sound_channels.h"
#include "audio/sound_record.h"
#include "foundation/memory_stream.h"
#include "shell/interaction.h"
#include "tests/audio/audio_fixture.h"
#include "tests/shell/shell_fixture.h"

using namespace audiotest;

namespace {

// Each entry's bytes are a one-byte name length, the name, then volume and pan as four
// little-endian bytes each. That makes nine bytes plus the name per entry. A record with every
// name empty is 36 bytes: four entries at offsets 0, 9, 18 and 27. The system channel is not among
// them.
class RecordTest : public AudioTest {
protected:
  // Saves into a buffer, rewinds it and copies every written byte out, so two saves can be
  // compared as strings.
  static std::string saved() {
    buffer_io out;
    save_sound(out);
    std::string bytes(static_cast<size_t>(out.size()), '\0');
    out.seek(0);
    out.read(bytes.data(), out.size());
    return bytes;
  }
  static void load(const std::string& bytes) {
    memory_in in(bytes.data(), static_cast<int32_t>(bytes.size()));
    load_sound(in);
  }
  static void record(int32_t n, const std::string& name, int32_t volume, int32_t pan) {
    sound_states()[n].name = name;
    sound_states()[n].volume = volume;
    sound_states()[n].pan = pan;
  }
};

// 14 explicit bytes plus 27 zeros give the 41 bytes of a record whose only name is "title": 36
// plus five name bytes.
const std::string kTitleRecord =
    std::string("\x05title\x32\0\0\0\0\0\0\0", 14) + std::string(27, '\0');

TEST_F(RecordTest, MusicAloneIsFortyOneBytes) {
  record(kMusic, "title", 50, 0);
  EXPECT_EQ(saved(), kTitleRecord);
  record(kVoice, "v", -1, 0x01020304);
  // Music's five extra bytes push the voice entry to offset 41 - 9 = 32. The name "v" adds one
  // byte, so the last ten bytes are 1 + 1 + 4 + 4. The volume -1 is shown as 0xff bytes, and the
  // pan 0x01020304 is stored low byte first.
  EXPECT_EQ(saved().substr(41 - 9), std::string("\x01v\xff\xff\xff\xff\x04\x03\x02\x01", 10));
}

TEST_F(RecordTest, LoadingRestartsMusicAndAmbientOnly) {
  for (const char* f : {"sound/bgm", "sound/env", "sound/se", "voice", "system"})
    place(f, "x.ogg", tone(4096));
  test::set_game_config({{"VolSYS", 100}});
  place("sound/se", "se_x.ogg", tone(4096));
  play_system_sound("x");
  record(kMusic, "x", 50, -10);
  record(kAmbient, "x", 40, 0);
  record(kEffects, "x", 30, 5);
  record(kVoice, "x", 20, 0);
  std::string bytes = saved();
  // Music is cleared after saving, so a running music channel after the load can come only from
  // the record.
  record(kMusic, "", 0, 0);
  play_sound("x");

  load(bytes);
  EXPECT_TRUE(sound_states()[kMusic].IsPlaying());
  EXPECT_TRUE(sound_states()[kAmbient].IsPlaying());
  EXPECT_FALSE(sound_states()[kEffects].IsPlaying());
  EXPECT_FALSE(sound_states()[kVoice].IsPlaying());
  // The system channel is not in the record, so loading leaves the sound started at the top of the
  // test playing.
  EXPECT_TRUE(sound_states()[kSystem].IsPlaying());
  EXPECT_EQ(sound_states()[kMusic].name, "x");
  EXPECT_EQ(sound_states()[kMusic].port->pan.target, -10);
  EXPECT_EQ(sound_states()[kAmbient].port->volume.target, 40);
  EXPECT_EQ(static_cast<SoundPort&>(sound_states()[kEffects]).pan, 5);
  // Loading then saving again gives back the same bytes, names and values included.
  EXPECT_EQ(saved(), bytes);
}

TEST_F(RecordTest, MissingFileStaysSilentAndKeepsItsEntry) {
  EXPECT_NO_THROW(load(kTitleRecord));
  EXPECT_FALSE(sound_states()[kMusic].IsPlaying());
  EXPECT_EQ(sound_states()[kMusic].name, "title");
  // An entry whose file cannot be found is still saved unchanged.
  EXPECT_EQ(saved(), kTitleRecord);
}

TEST_F(RecordTest, LongNamesAreCutTo255Bytes) {
  record(kEffects, std::string(300, 'n'), 1, 2);
  std::string bytes = saved();
  // The 300-byte name is cut to 255, which is the most a one-byte length can hold.
  EXPECT_EQ(bytes.size(), 36u + 255u);
  // Offset 18 is the length byte of the effects entry, the third entry with music, ambient and
  // voice names empty.
  EXPECT_EQ(static_cast<uint8_t>(bytes[18]), 255);
  load(bytes);
  EXPECT_EQ(sound_states()[kEffects].name, std::string(255, 'n'));
  EXPECT_EQ(sound_states()[kEffects].pan, 2);
}

TEST_F(RecordTest, TruncatedRecordFailsWithoutInventedValues) {
  record(kMusic, "title", 50, 0);
  record(kVoice, "voice", 77, -3);
  const std::string full = saved();
  // Every prefix shorter than the whole record, the empty one included, must fail.
  for (size_t cut = 0; cut < full.size(); ++cut) {
    SCOPED_TRACE(cut);
    // Fresh values before each attempt show whether a failed load wrote anything into the voice
    // entry.
    record(kVoice, "", 11, 12);
    EXPECT_THROW(load(full.substr(0, cut)), std::runtime_error);
    // The entry that was cut short is left as it was.
    EXPECT_EQ(sound_states()[kVoice].volume, 11);
    EXPECT_EQ(sound_states()[kVoice].pan, 12);
  }
  EXPECT_NO_THROW(load(full));
  EXPECT_EQ(sound_states()[kVoice].volume, 77);
}

}  // namespace
