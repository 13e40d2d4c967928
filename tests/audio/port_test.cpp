// Faders, static and streamed ports, ticks of the live ports and shutdown:
// the mixer renders into memory, so a cursor moves only when a test renders.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>

#include "audio/fader.h"
#include "audio/sound_port.h"
#include "audio/sound_section.h"
#include "foundation/error.h"
#include "tests/audio/audio_fixture.h"

using namespace audiotest;

namespace {

constexpr int64_t kJustUnder = 524287;  // stereo frames: 2,097,148 bytes
constexpr int64_t kTwoMiB = 524288;     // 2,097,152 bytes
const std::vector<std::string> kLoopPoints = {"LoopStart=100000", "LoopEnd=300000"};

TEST(FaderTest, RampsFromThePreviousTarget) {
  test::FakeClock clock{1000};
  Fader f;
  f.Set(100, 0);
  EXPECT_EQ(f.Value(), 100);
  EXPECT_FALSE(f.Active());

  f.Set(0, 2000);
  clock.Advance(500);
  EXPECT_EQ(f.Value(), 75);
  clock.Advance(500);
  EXPECT_EQ(f.Value(), 50);
  // Retargeted mid-ramp: the new ramp starts at the old target, 0.
  f.Set(100, 1000);
  EXPECT_EQ(f.Value(), 0);
  clock.Advance(250);
  EXPECT_EQ(f.Value(), 25);
  clock.Advance(750);
  EXPECT_EQ(f.Value(), 100);
  EXPECT_FALSE(f.Active());

  // The same target skips the ramp, also while one runs towards it.
  f.Set(100, 3000);
  EXPECT_TRUE(f.Active());
  EXPECT_EQ(f.Value(), 100);
  EXPECT_FALSE(f.Active());
  f.Set(0, 2000);
  clock.Advance(1000);
  f.Set(0, 3000);
  EXPECT_EQ(f.Value(), 0);

  // A negative time is no time: applied at the next look, not left idle.
  f.Set(40, -2000);
  EXPECT_TRUE(f.Active());
  EXPECT_EQ(f.Value(), 40);
}

// A decoder whose reads fail as a damaged stream's do.
class FailingLoader : public SoundLoader {
public:
  int32_t Seek(int32_t) override { return 0; }
  bool Read(void*, int32_t, bool) override { runtime_error_at("FailingLoader", 1); }
};

class PortTest : public AudioTest {
protected:
  // The channel's sound, opened from sound/bgm.
  void play(SoundPort& port, Sound& sound, const char* name, bool loop) {
    open(sound, "sound/bgm", name);
    port.Play(sound, loop);
  }
  StreamPort* stream(SoundPort& port) { return dynamic_cast<StreamPort*>(port.port.get()); }

  // Renders in steps of `step` frames, ticking after each, until `frames`
  // are done or the port stops; returns everything rendered.
  std::vector<int16_t> play_out(SoundPort& port, int64_t frames, int32_t step = 8192) {
    std::vector<int16_t> all;
    for (int64_t done = 0; done < frames && port.IsPlaying(); done += step) {
      std::vector<int16_t> part = render(step);
      all.insert(all.end(), part.begin(), part.end());
      update_ports();
    }
    return all;
  }
  static std::string bytes(const std::vector<int16_t>& samples, size_t from, size_t n) {
    return std::string(reinterpret_cast<const char*>(samples.data()) + from, n);
  }
  // The first byte where two PCM strings differ; -1 when equal.
  static long mismatch(const std::string& a, const std::string& b) {
    if (a == b) return -1;
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    return static_cast<long>(i);
  }
};

TEST_F(PortTest, TwoMiBOfPcmStreamsAndLessIsDecodedWhole) {
  place("sound/bgm", "under.ogg", tone(kJustUnder));
  place("sound/bgm", "at.ogg", tone(kTwoMiB, 2, 44100, kLoopPoints));
  SoundPort port;
  Sound sound;
  play(port, sound, "under", false);
  EXPECT_EQ(stream(port), nullptr);
  EXPECT_EQ(sound.Size(), 2097148);
  EXPECT_TRUE(port.IsPlaying());
  play(port, sound, "at", false);
  ASSERT_NE(stream(port), nullptr);
  EXPECT_EQ(sound.Size(), 2097152);
  // Two plays leave one port.
  EXPECT_EQ(live_ports().size(), 1u);
  // A stream plays from the play on, though its ring fills at the first tick.
  EXPECT_TRUE(port.IsPlaying());
  EXPECT_EQ(stream(port)->half, -1);
}

TEST_F(PortTest, StaticPlaysTheWholeSoundAndItsLoopIgnoresLoopPoints) {
  const std::string& ogg = tone(20000, 2, 44100, {"LoopStart=5000", "LoopEnd=15000"});
  place("sound/bgm", "short.ogg", ogg);
  const std::string& pcm = tone_pcm(ogg);
  SoundPort port;
  Sound sound;
  play(port, sound, "short", true);
  std::vector<int16_t> out = render(40000);
  EXPECT_EQ(mismatch(bytes(out, 0, pcm.size()), pcm), -1);
  EXPECT_EQ(mismatch(bytes(out, pcm.size(), pcm.size()), pcm), -1);

  play(port, sound, "short", false);
  out = render(25000);
  EXPECT_EQ(mismatch(bytes(out, 0, pcm.size()), pcm), -1);
  EXPECT_TRUE(silent(std::vector<int16_t>(out.begin() + 40000, out.end())));
  EXPECT_FALSE(port.IsPlaying());
  EXPECT_EQ(live_ports().size(), 1u);  // the played-out port stays until the next stop
}

TEST_F(PortTest, StreamFillsAtTheFirstTickRefillsEachHalfAndEndsInThreeSteps) {
  const std::string& ogg = tone(kTwoMiB, 2, 44100, kLoopPoints);
  place("sound/bgm", "long.ogg", ogg);
  const std::string& pcm = tone_pcm(ogg);
  SoundPort port;
  Sound sound;
  play(port, sound, "long", false);
  update_ports();
  StreamPort* s = stream(port);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->half, 0);
  EXPECT_TRUE(port.IsPlaying());
  // The first half as decoded; at the change of half the tick refills half 0
  // with the third quarter of a MiB.
  std::vector<int16_t> first = render(kRingBytes / 8);
  EXPECT_EQ(mismatch(bytes(first, 0, kRingBytes / 2), pcm.substr(0, kRingBytes / 2)), -1);
  update_ports();
  EXPECT_EQ(s->half, 1);
  EXPECT_FALSE(s->ended);

  std::vector<int16_t> rest = play_out(port, 100 * 65536);
  first.insert(first.end(), rest.begin(), rest.end());
  ASSERT_GE(first.size() * 2, pcm.size());
  EXPECT_EQ(mismatch(bytes(first, 0, pcm.size()), pcm), -1);
  EXPECT_TRUE(s->ended);
  EXPECT_FALSE(port.IsPlaying());
  // After the sound: one silent half, then the stop at the next change.
  size_t after = first.size() * 2 - pcm.size();
  EXPECT_LE(after, static_cast<size_t>(kRingBytes / 2 + 8192 * 4));
  EXPECT_TRUE(silent(std::vector<int16_t>(first.begin() + static_cast<long>(pcm.size() / 2), first.end())));
  EXPECT_TRUE(silent(render(4096)));
}

TEST_F(PortTest, LoopingStreamWrapsAtItsLoopPoints) {
  const std::string& ogg = tone(kTwoMiB, 2, 44100, kLoopPoints);
  place("sound/bgm", "long.ogg", ogg);
  const std::string& pcm = tone_pcm(ogg);
  std::string expected = pcm.substr(0, 300000 * 4);
  while (expected.size() < 3 * pcm.size()) expected += pcm.substr(100000 * 4, 200000 * 4);
  SoundPort port;
  Sound sound;
  play(port, sound, "long", true);
  update_ports();
  std::vector<int16_t> out = play_out(port, static_cast<int64_t>(expected.size() / 4));
  ASSERT_GE(out.size() * 2, expected.size());
  EXPECT_EQ(mismatch(bytes(out, 0, expected.size()), expected), -1);
  EXPECT_FALSE(stream(port)->ended);
  EXPECT_TRUE(port.IsPlaying());
}

TEST_F(PortTest, FadesReachTheDeviceAtTicksFromTheStoredValues) {
  place("sound/bgm", "short.ogg", tone(44100));
  SoundPort port;
  Sound sound;
  // Set on a stopped channel: only stored.
  port.SetVolume(40, 0);
  port.SetPan(-30, 0);
  port.Dim(true);
  play(port, sound, "short", true);
  SoundPort::Port& p = *port.port;
  EXPECT_EQ(p.volume.Value(), 40);
  EXPECT_EQ(p.pan.Value(), -30);
  EXPECT_EQ(p.dim.Value(), 100);  // a new play starts undimmed
  port.SetVolume(0, 2000);
  clock.Advance(500);
  EXPECT_EQ(p.volume.Value(), 30);
  port.Dim(true);
  update_ports();
  EXPECT_EQ(p.dim.Value(), 50);
  EXPECT_FALSE(p.dim.Active());
  port.Dim(false);
  clock.Advance(500);
  EXPECT_EQ(p.dim.Value(), 75);
  clock.Advance(500);
  update_ports();
  EXPECT_FALSE(p.dim.Active());
  EXPECT_EQ(p.dim.Value(), 100);
  port.Stop();
  EXPECT_FALSE(port.IsPlaying());
  EXPECT_EQ(port.volume, 0);
  EXPECT_EQ(port.pan, -30);
}

TEST_F(PortTest, VolumeSetsTheLevelHeard) {
  // Quieter by the fader product: 50 x 50 x 100 is -12 dB, about a quarter.
  place("sound/bgm", "short.ogg", tone(8192));
  SoundPort port;
  Sound sound;
  play(port, sound, "short", false);
  std::vector<int16_t> full = render(4096);
  port.SetCategoryVolume(50, 0);
  port.SetVolume(50, 0);
  update_ports();
  std::vector<int16_t> quiet = render(4096);
  int64_t loud_sum = 0, quiet_sum = 0;
  for (int16_t v : full) loud_sum += std::abs(v);
  for (int16_t v : quiet) quiet_sum += std::abs(v);
  ASSERT_GT(loud_sum, 0);
  double ratio = static_cast<double>(quiet_sum) / static_cast<double>(loud_sum);
  EXPECT_GT(ratio, 0.2);
  EXPECT_LT(ratio, 0.3);
}

TEST_F(PortTest, UndecodableSoundLeavesTheChannelStoppedAndRaises) {
  place("sound/bgm", "short.ogg", tone(4096));
  place("sound/bgm", "bad.ogg", garbage());
  SoundPort port;
  Sound good, bad;
  play(port, good, "short", true);
  open(bad, "sound/bgm", "bad");
  EXPECT_ANY_THROW(port.Play(bad, true));
  EXPECT_FALSE(port.port);
  EXPECT_TRUE(live_ports().empty());
}

TEST_F(PortTest, FailedFirstFillEndsThatPortOnlyAndRefillErrorsAreDropped) {
  // Three channels decode but no device buffer takes them.
  place("sound/bgm", "three.ogg", tone(349526, 3, 44100));
  place("sound/bgm", "short.ogg", tone(44100));
  SoundPort broken, other;
  Sound a, b;
  play(broken, a, "three", true);
  play(other, b, "short", true);
  other.SetVolume(0, 1000);
  EXPECT_NO_THROW(update_ports());
  StreamPort* s = stream(broken);
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(s->ended);
  EXPECT_FALSE(broken.IsPlaying());
  // Later ticks still reach the other port.
  clock.Advance(1000);
  EXPECT_NO_THROW(update_ports());
  EXPECT_FALSE(other.port->volume.Active());
  EXPECT_TRUE(other.IsPlaying());

  // A refill that cannot decode: its half keeps what it had and play goes on.
  const std::string& ogg = tone(kTwoMiB, 2, 44100, kLoopPoints);
  place("sound/bgm", "long.ogg", ogg);
  SoundPort streamed;
  Sound c;
  play(streamed, c, "long", false);
  update_ports();
  stream(streamed)->sound.loader = smart_ptr<SoundLoader>(new FailingLoader);
  render(kRingBytes / 8 + 16);
  EXPECT_NO_THROW(update_ports());
  EXPECT_EQ(stream(streamed)->half, 1);
  EXPECT_FALSE(stream(streamed)->ended);
  EXPECT_TRUE(streamed.IsPlaying());
}

TEST_F(PortTest, TheThreadTicksWhileTheMainThreadPlaysAndChangesLevels) {
  place("sound/bgm", "long.ogg", tone(kTwoMiB, 2, 44100, kLoopPoints));
  place("sound/bgm", "short.ogg", tone(4096));
  set_sound_thread_enabled(true);
  SoundPort music, effect;
  Sound long_sound, short_sound;
  play(music, long_sound, "long", true);
  // The first tick comes from the thread; wait for it (at most 5 s).
  for (int i = 0; i < 500 && !music.IsPlaying(); ++i) {
    render(1024);
    usleep(10000);
  }
  EXPECT_TRUE(music.IsPlaying());
  for (int i = 0; i < 30; ++i) {
    render(2048);
    music.SetVolume(i % 2 ? 20 : 90, 500);
    music.SetPan(i % 3 - 1, 0);
    music.Dim(i % 2 == 0);
    play(effect, short_sound, "short", false);
    usleep(10000);
  }
  EXPECT_TRUE(music.IsPlaying());
}

TEST_F(PortTest, ShutdownWithTheThreadRunningAndASystemSoundPlaying) {
  place("system", "s.ogg", tone(44100));
  place("sound/bgm", "long.ogg", tone(kTwoMiB, 2, 44100, kLoopPoints));
  set_sound_thread_enabled(true);
  SoundState& system = sound_states()[kSystem];
  open(system, "system", "s");
  system.Play(system, true);
  Sound music;
  open(music, "sound/bgm", "long");
  sound_states()[kMusic].Play(music, true);
  EXPECT_TRUE(sound_thread_running());
  // The order of the game's end: story channels, the thread, the channels,
  // then the device.
  stop_all_sound();
  sound_shutdown();
  EXPECT_FALSE(sound_thread_running());
  sound_commands_module_exit();
  device.Term();
  EXPECT_TRUE(live_ports().empty());
}

// The sound thread belongs to the sound unit: a play after its exit starts
// none that would outlive it, and the next run starts one of its own.
TEST_F(PortTest, APlayOutsideTheSoundUnitStartsNoThread) {
  place("sound/se", "short.ogg", tone(4096));
  Sound sound;
  open(sound, "sound/se", "short");
  sound_module_exit();
  set_sound_thread_enabled(true);
  SoundPort port;
  try {
    port.Play(sound, false);
    ADD_FAILURE() << "played outside the unit";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "logical error: the_sound_thread() used before its unit's init or after its exit");
  }
  EXPECT_FALSE(sound_thread_running());
  sound_module_init();
  EXPECT_FALSE(sound_thread_running());
  port.Play(sound, false);
  EXPECT_TRUE(sound_thread_running());
  port.Stop();
}

}  // namespace
