// Root functions over the sound channels: what each call leaves on its
// channel (playing, looping, category and volume), the system sound's mute,
// and the parameter checks of the optional arguments.
#include "audio/sound_channels.h"
#include "platform/sound_mixer.h"
#include "tests/scriptapi/engine_fixture.h"

namespace {

using apitest::EngineApiTest;
using audiotest::tone;

// One tone's length in frames; play_past_the_end renders three of these, so a tone that does not
// loop has ended by then.
constexpr int32_t kToneFrames = 4096;

class SoundApiTest : public EngineApiTest {
protected:
  void SetUp() override {
    EngineApiTest::SetUp();
    // Each folder gets a tone named "a", and se_click.ogg is there for the tests that call
    // sound("click").
    for (const char* folder : {"sound/bgm", "sound/se", "voice"}) Place(folder, "a.ogg", tone(kToneFrames));
    Place("sound/se", "se_click.ogg", tone(kToneFrames));
  }
  // Indexes sound_states by channel constant, such as kMusic or kVoice.
  static SoundPort& channel(int32_t n) { return sound_states()[n]; }
  static bool playing(int32_t n) { return sound_states()[n].IsPlaying(); }
  // Plays past the end of the tone: only a looping sound is still playing.
  static void play_past_the_end() {
    // Sized at two samples per frame for three tone lengths: 4096 * 3 = 12288 frames, or 24576
    // samples.
    std::vector<int16_t> out(size_t(kToneFrames) * 2 * 3);
    sound_mixer().Render(out.data(), kToneFrames * 3);
  }
};

TEST_F(SoundApiTest, PlayMusicDefaultsToOnceAtFullCategoryVolume) {
  struct Case {
    const char* call;
    int32_t category;
    bool loops;
  };
  // Without the loop argument the music plays once, and without the volume argument its category
  // is 100.
  const Case cases[] = {
      {"PlayMusic(\"a\");", 100, false},
      {"PlayMusic(\"a\", true);", 100, true},
      {"PlayMusic(\"a\", false, 40);", 40, false},
      {"PlayMusic(\"a\", true, 70);", 70, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    Run(c.call);
    EXPECT_EQ(RunString("return IsPlayMusic().tostring();"), "true");
    EXPECT_EQ(channel(kMusic).category, c.category);
    play_past_the_end();
    EXPECT_EQ(playing(kMusic), c.loops);
  }
  // VolumeMusic changes the channel's category directly.
  Run("VolumeMusic(30);");
  EXPECT_EQ(channel(kMusic).category, 30);
  Run("StopMusic();");
  EXPECT_EQ(RunString("return IsPlayMusic().tostring();"), "false");
}

TEST_F(SoundApiTest, PlayVoiceDefaultsToVolumeHundredAndFadesToZero) {
  Run("PlayVoice(\"a\");");
  EXPECT_EQ(RunString("return IsPlayVoice().tostring();"), "true");
  EXPECT_EQ(channel(kVoice).volume, 100);
  Run("PlayVoice(\"a\", 35);");
  EXPECT_EQ(channel(kVoice).volume, 35);
  Run("FadeVoice();");
  // FadeVoice sets the voice's volume target to 0, with a duration of 2000.
  EXPECT_EQ(channel(kVoice).port->volume.target, 0);
  EXPECT_EQ(channel(kVoice).port->volume.duration, 2000);
  Run("StopVoice();");
  EXPECT_EQ(RunString("return IsPlayVoice().tostring();"), "false");
}

TEST_F(SoundApiTest, MuteBgmDimsTheMusicWhileAVoicePlays) {
  // MuteBGM acts only when Config.MuteBGM is set. With a voice playing, the music's dim target is
  // 50; once the voice stops, it returns to 100.
  Run("::Config <- {MuteBGM = 1};");
  Run("PlayMusic(\"a\", true); PlayVoice(\"a\"); MuteBGM();");
  EXPECT_EQ(channel(kMusic).port->dim.target, 50);
  Run("StopVoice(); MuteBGM();");
  EXPECT_EQ(channel(kMusic).port->dim.target, 100);
}

TEST_F(SoundApiTest, SystemSoundsFollowTheirMuteUntilRestoreVolume) {
  // VolSYS becomes the category of the system channel.
  Run("::Config <- {VolSYS = 80};");
  Run("sound(\"click\");");
  EXPECT_TRUE(playing(kSystem));
  EXPECT_EQ(channel(kSystem).category, 80);
  // Stopped by hand, so that the next check shows whether the muted call started the sound again.
  sound_states()[kSystem].Stop();
  Run("MuteSystemSound(); sound(\"click\");");
  EXPECT_FALSE(playing(kSystem));
  Run("RestoreVolume(); sound(\"click\");");
  EXPECT_TRUE(playing(kSystem));
}

TEST_F(SoundApiTest, StopAllSoundStopsTheStoryChannelsOnly) {
  // All four channels play, but StopAllSound leaves the system channel playing.
  Run("PlayMusic(\"a\", true); PlayVoice(\"a\"); PlaySound(\"a\"); sound(\"click\");");
  for (int32_t n : {kMusic, kEffects, kVoice, kSystem}) EXPECT_TRUE(playing(n)) << n;
  Run("StopAllSound();");
  for (int32_t n : {kMusic, kEffects, kVoice}) EXPECT_FALSE(playing(n)) << n;
  EXPECT_TRUE(playing(kSystem));
}

TEST_F(SoundApiTest, SoundFunctionsCheckTheirParameters) {
  struct Case {
    const char* code;
    const char* error;
  };
  const Case cases[] = {
      {"StopVoice(1);", "wrong number of parameters"},
      {"PlayVoice();", "wrong number of parameters"},
      {"PlayVoice(\"a\", \"loud\");", "parameter 2 has an invalid type 'string' ; expected: 'integer'"},
      {"PlayMusic(\"a\", 1);", "parameter 2 has an invalid type 'integer' ; expected: 'bool'"},
      {"PlayMusic(\"a\", true, 1.5);", "parameter 3 has an invalid type 'float' ; expected: 'integer'"},
      {"VolumeMusic();", "wrong number of parameters"},
      {"sound(1);", "parameter 1 has an invalid type 'integer' ; expected: 'string'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // Cleared first, so a case that raises no error compares "" and fails.
    last_error.clear();
    Run(c.code);
    EXPECT_EQ(last_error, c.error);
  }
}

}  // namespace
