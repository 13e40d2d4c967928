// The five channels: category volumes from "Config", the system sound and
// its mute, restoring a state, missing files, and stopping the story's sound.
#include <gtest/gtest.h>

#include "audio/sound_channels.h"
#include "shell/interaction.h"
#include "tests/audio/audio_fixture.h"
#include "tests/shell/shell_fixture.h"

using namespace audiotest;

namespace {

// Every channel folder gets the same two tones, so one name plays on any channel; category and
// playing read the shared sound_states table by channel index.
class ChannelTest : public AudioTest {
protected:
  void SetUp() override {
    AudioTest::SetUp();
    for (const char* f : {"sound/bgm", "sound/env", "sound/se", "voice", "system"}) {
      place(f, "a.ogg", tone(4096));
      place(f, "b.ogg", tone(6000));
    }
    // The click system sound below is looked up with the se_ prefix in sound/se, so this file must
    // exist for play_system_sound("click") to start.
    place("sound/se", "se_click.ogg", tone(4096));
  }
  static int32_t category(int32_t n) { return sound_states()[n].category; }
  static bool playing(int32_t n) { return sound_states()[n].IsPlaying(); }
};

// Each category is VolMAS times its key over 100, in integers: music is 80*50/100 = 40 and system
// 80*60/100 = 48, and in the second setting effects are 99*50/100 = 49.5, truncated to 49.
TEST_F(ChannelTest, CategoriesAreMasterTimesKeyOverHundred) {
  test::set_game_config({{"VolMAS", 80}, {"VolBGM", 50}, {"VolENV", 100}, {"VolSE", 25},
                     {"VolVO", 0},   {"VolSYS", 60}});
  restore_volume();
  EXPECT_EQ(category(kMusic), 40);
  EXPECT_EQ(category(kAmbient), 80);
  EXPECT_EQ(category(kEffects), 20);
  EXPECT_EQ(category(kVoice), 0);
  EXPECT_EQ(category(kSystem), 48);
  test::set_game_config({{"VolMAS", 99}, {"VolSE", 50}});
  restore_volume();
  EXPECT_EQ(category(kEffects), 49);
  EXPECT_EQ(category(kMusic), 0);  // a missing key reads 0
}

// The restore gives system 50*60/100 = 30, but playing a system sound sets its category to VolSYS
// alone, 60.
TEST_F(ChannelTest, SystemSoundReadsVolSysAloneAndItsMuteLiftsOnRestore) {
  test::set_game_config({{"VolMAS", 50}, {"VolSYS", 60}});
  restore_volume();
  EXPECT_EQ(category(kSystem), 30);
  play_system_sound("click");
  EXPECT_EQ(category(kSystem), 60);
  EXPECT_TRUE(playing(kSystem));

  // Stopped first so the muted play below is seen not to start; the mute holds until
  // restore_volume.
  sound_states()[kSystem].Stop();
  mute_system_sound();
  play_system_sound("click");
  EXPECT_FALSE(playing(kSystem));
  restore_volume();
  play_system_sound("click");
  EXPECT_TRUE(playing(kSystem));
}

TEST_F(ChannelTest, RestoringAStateBlocksVoiceMusicAndSystemSoundNotEffects) {
  // VolSYS is 100, so the system sound stays silent only because of the restore and not because of
  // a zero volume.
  test::set_game_config({{"VolSYS", 100}});
  begin_restore();
  play_voice("a", 100);
  play_music("a", true, 100);
  play_system_sound("click");
  play_sound("a");
  EXPECT_FALSE(playing(kVoice));
  EXPECT_FALSE(playing(kMusic));
  EXPECT_FALSE(playing(kSystem));
  EXPECT_TRUE(playing(kEffects));
}

TEST_F(ChannelTest, MissingFiles) {
  play_music("a", true, 70);
  play_sound("a");
  ASSERT_TRUE(playing(kMusic));
  // The play's volume argument becomes the music category.
  EXPECT_EQ(category(kMusic), 70);
  play_music("nothing", true, 30);
  EXPECT_FALSE(playing(kMusic));  // a missing music file stops the music
  play_sound("nothing");
  EXPECT_TRUE(playing(kEffects));  // a missing effect keeps the current one
  play_sound("");
  EXPECT_TRUE(playing(kEffects));
  place("sound/se", "bad.ogg", garbage());
  EXPECT_NO_THROW(play_sound("bad"));  // logged and dropped
}

TEST_F(ChannelTest, VoiceFadeMuteAndStopAllSparesSystemSound) {
  test::set_game_config({{"VolSYS", 100}, {"MuteBGM", 1}});
  play_music("a", true, 100);
  play_voice("b", 80);
  EXPECT_TRUE(is_voice_playing());
  EXPECT_EQ(sound_states()[kVoice].volume + 0, 0);  // story record untouched
  // The cast reads the port's own volume field, which the state's field of the same name hides:
  // the voice port holds 80 while the story record stays 0.
  EXPECT_EQ(static_cast<SoundPort&>(sound_states()[kVoice]).volume, 80);
  mute_bgm();
  // With MuteBGM set and a voice playing, mute_bgm dims music to 50; once the voice stops it goes
  // back to 100, and with MuteBGM 0 it stays at 100 even while a voice plays.
  EXPECT_EQ(sound_states()[kMusic].port->dim.target, 50);
  fade_voice();
  EXPECT_TRUE(is_voice_playing());
  stop_voice();
  mute_bgm();
  EXPECT_EQ(sound_states()[kMusic].port->dim.target, 100);
  test::set_game_config({{"VolSYS", 100}, {"MuteBGM", 0}});
  play_voice("b", 80);
  mute_bgm();
  EXPECT_EQ(sound_states()[kMusic].port->dim.target, 100);

  play_system_sound("click");
  play_sound("a");
  play_voice("a", 100);
  stop_all_sound();
  // Story channels are indices 0 to kStoryChannels - 1; the system channel lies outside that range
  // and keeps playing.
  for (int32_t n = 0; n < kStoryChannels; ++n) EXPECT_FALSE(playing(n)) << n;
  EXPECT_TRUE(playing(kSystem));
  set_music_volume(20);
  EXPECT_EQ(category(kMusic), 20);
  play_music("a", false, 30);
  EXPECT_TRUE(is_music_playing());
  stop_music();
  EXPECT_FALSE(is_music_playing());
}

}  // namespace
