// The sound buffers over the software mixer, rendered into memory: levels,
// pan, looping, locking, stopping, rate conversion and the device's life.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "foundation/section.h"
#include "platform/sound.h"
#include "platform/sound_mixer.h"
#include "platform/testing/test_sound_output.h"
#include "tests/support/units.h"

namespace {

// Each value is read against its scale: half the scale gives -602, which is 20·log10(0.5) dB in
// hundredths; zero gives the -10000 floor; twice the scale is held at 0, so the level never
// amplifies.
TEST(SoundLevels, VolumeAndPanInHundredthsOfADecibel) {
  struct Case { int value, scale, volume, pan; };
  const Case cases[] = {
      {500000, 1000000, -602, 10000},  // volume only meaningful in column 3
      {0, 1000000, -10000, 0},
      {1000000, 1000000, 0, 10000},
      {2000000, 1000000, 0, 10000},
  };
  for (const Case& c : cases) EXPECT_EQ(sound_volume_level(c.value, c.scale), c.volume) << c.value;

  struct PanCase { int pan, range, level; };
  const PanCase pans[] = {
      {50, 100, 602}, {-50, 100, -602}, {99, 100, 4000}, {-99, 100, -4000},
      {100, 100, 10000}, {-100, 100, -10000}, {0, 100, 0},
      {0, 0, 10000}, {-1, 0, -10000}, {250, 100, 10000}, {-250, 100, -10000},
  };
  // The sign picks the side: ±50 of 100 gives ±602, and 99 gives 4000, a hundredth on the quiet
  // side. A range of 0 counts any pan as fully to one side, with zero as the positive side. Pans
  // past the range clamp to ±10000.
  for (const PanCase& c : pans) EXPECT_EQ(sound_pan_level(c.pan, c.range), c.level) << c.pan;
}

// The block is two bytes per channel and the byte rate is rate × block: 2 × 2 = 4 and 22050 × 4 =
// 88200. A rate past 65535 keeps only its low sixteen bits, so 65536 + 44100 reads back as 44100.
TEST(SoundLevels, WaveFormatTakesSixteenBitFields) {
  WaveFormat f;
  make_wave_format(f, 2, 22050);
  EXPECT_EQ(f.block_align, 4);
  EXPECT_EQ(f.avg_bytes, 88200u);
  make_wave_format(f, 1, 65536 + 44100);
  EXPECT_EQ(f.rate, 44100u);
}

// Every test renders on a TestSoundOutput. The output is installed before the unit starts and the
// device opens, and TearDown undoes the three in reverse.
class SoundBuffers : public testing::Test {
protected:
  void SetUp() override {
    set_sound_output(&output);
    test::start_units({kSoundDeviceUnit});
    device.Init(1);
  }
  void TearDown() override {
    device.Term();
    test::end_units();
    set_sound_output(nullptr);
  }

  // Fills a buffer with the given 16-bit samples through a lock.
  static void fill(XSoundBuf& buffer, const std::vector<int16_t>& samples, int channels = 1,
                   int rate = 44100) {
    // Sizes are in bytes, two per 16-bit sample, so four stereo samples make a buffer of two
    // frames.
    buffer.Create(channels, rate, static_cast<int>(samples.size() * 2));
    XSoundBuf::Lock lock(buffer, 0, static_cast<uint32_t>(samples.size() * 2));
    // A lock from offset 0 over the whole buffer cannot wrap, so the data fits into the first
    // region.
    ASSERT_EQ(lock.second_size, 0u);
    std::memcpy(lock.first, samples.data(), lock.first_size);
  }
  static std::vector<int16_t> render(int frames) {
    // The output is interleaved stereo, two samples a frame, and is prefilled with 0x5555 so that
    // a frame the mixer leaves unwritten shows up instead of passing for silence.
    std::vector<int16_t> out(static_cast<size_t>(frames) * 2, 0x5555);
    sound_mixer().Render(out.data(), frames);
    return out;
  }
  // Sample i is i × scale; a scale of -1 makes a falling ramp from 0 to -(n-1).
  static std::vector<int16_t> ramp(int n, int scale = 100) {
    std::vector<int16_t> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) v[static_cast<size_t>(i)] = static_cast<int16_t>(i * scale);
    return v;
  }

  TestSoundOutput output;
  XSound device;
};

// A looping constant of 10000, read at frame 3 (out[6], out[7]) after each change. A pan of 50
// halves only the left side, and 100 silences it.
TEST_F(SoundBuffers, VolumeAndPanScaleEachSide) {
  XSoundBuf buffer;
  fill(buffer, std::vector<int16_t>(64, 10000));
  buffer.Play(true);
  struct Case { int volume, pan, left, right; };
  const Case cases[] = {
      {1000000, 0, 10000, 10000},
      {500000, 0, 5000, 5000},      // -602: half amplitude, to the sample
      {1000000, 50, 5000, 10000},   // right: the left side drops by 6 dB
      {1000000, -50, 10000, 5000},
      {1000000, 100, 0, 10000},     // fully right
      {0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    buffer.SetVolume(c.volume, 1000000);
    buffer.SetPan(c.pan, 100);
    auto out = render(4);
    EXPECT_NEAR(out[6], c.left, 2) << c.volume << " " << c.pan;
    EXPECT_NEAR(out[7], c.right, 2) << c.volume << " " << c.pan;
  }
}

// A mono voice goes to both sides: the left is 1000 + 30000 = 31000 and the right -2000 + 30000 =
// 28000. After the refill the left sums to 60000 and clips to 32767, while the right cancels to 0.
TEST_F(SoundBuffers, StereoSourcesKeepTheirSidesAndVoicesAddWithClipping) {
  XSoundBuf a, b;
  fill(a, {1000, -2000, 1000, -2000}, 2);
  fill(b, {30000, 30000}, 1);
  a.Play(true);
  b.Play(true);
  auto out = render(2);
  EXPECT_EQ(out[0], 31000);
  EXPECT_EQ(out[1], 28000);
  b.SetPan(0, 100);
  fill(a, {30000, -30000}, 2);
  a.Play(true);
  out = render(1);
  EXPECT_EQ(out[0], 32767);
  EXPECT_EQ(out[1], 0);
}

// Frame i sums the loop's i%100 × 100 and the one-shot's -i for its first 100 frames. After 250
// frames the loop has wrapped twice and sits at frame 50, which is byte 100; the finished one-shot
// is back at 0.
TEST_F(SoundBuffers, LoopingWrapsAndOneShotEnds) {
  XSoundBuf looped, once;
  fill(looped, ramp(100));
  fill(once, ramp(100, -1));
  looped.Play(true);
  once.Play(false);
  auto out = render(250);
  for (int i = 0; i < 250; ++i) {
    int expect = (i % 100) * 100 + (i < 100 ? -i : 0);
    ASSERT_EQ(out[static_cast<size_t>(2 * i)], expect) << i;
  }
  EXPECT_TRUE(looped.IsPlaying());
  EXPECT_EQ(looped.GetPosition(), 50u * 2);
  EXPECT_FALSE(once.IsPlaying());
  EXPECT_EQ(once.GetPosition(), 0u);
}

// What lets an output rest its device: the render that holds the last
// voice's end says so, and every start (a replay too) wakes the output.
TEST_F(SoundBuffers, RenderTellsWhenTheLastVoiceEndedAndEveryStartWakesTheOutput) {
  // Render reports whether a voice still plays after it. resumed counts wake-ups: once.Play,
  // looped.Play and RePlay make 3, with no extra wake for the looped voice already playing.
  XSoundBuf once, looped;
  fill(once, ramp(100));
  fill(looped, ramp(10));
  std::vector<int16_t> out(2 * 200);
  EXPECT_FALSE(sound_mixer().Render(out.data(), 10));
  once.Play(false);
  EXPECT_EQ(output.resumed, 1);
  EXPECT_TRUE(sound_mixer().Render(out.data(), 60));
  EXPECT_TRUE(sound_mixer().Busy());
  // The one-shot has 40 of its 100 frames left: frame 39 holds its last sample of 9900, and frame
  // 40 on is silence.
  EXPECT_FALSE(sound_mixer().Render(out.data(), 60));  // ends 40 frames in
  EXPECT_EQ(out[2 * 39], 99 * 100);
  EXPECT_EQ(out[2 * 40], 0);
  EXPECT_FALSE(sound_mixer().Busy());

  looped.Play(true);
  EXPECT_TRUE(sound_mixer().Render(out.data(), 200));
  looped.Stop();  // a playing loop pauses
  EXPECT_FALSE(sound_mixer().Render(out.data(), 10));
  looped.RePlay();
  EXPECT_EQ(output.resumed, 3);
  EXPECT_TRUE(sound_mixer().Busy());
}

// At 22050 against 44100, each source sample yields two frames, the second halfway to the next
// sample (i × 100 + 50). So 100 frames use 50 samples, 100 bytes.
TEST_F(SoundBuffers, HalfRateSourceIsInterpolated) {
  XSoundBuf buffer;
  fill(buffer, ramp(100), 1, 22050);
  buffer.Play(false);
  auto out = render(100);
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(out[static_cast<size_t>(4 * i)], i * 100);
    EXPECT_EQ(out[static_cast<size_t>(4 * i + 2)], i * 100 + 50);
  }
  EXPECT_EQ(buffer.GetPosition(), 50u * 2);
  render(100);
  EXPECT_TRUE(buffer.IsPlaying());
  // The 100 samples fill 200 frames; the voice is still playing after them and is seen to end only
  // on the next frame.
  render(1);
  EXPECT_FALSE(buffer.IsPlaying());
}

TEST_F(SoundBuffers, LockingAWrappingRangeGivesTwoRegions) {
  XSoundBuf buffer;
  buffer.Create(2, 44100, 400);
  {
    // 392 + 16 runs past the 400-byte end, giving 8 bytes up to the end and 8 from the start. The
    // second region aliases the start of the buffer.
    XSoundBuf::Lock lock(buffer, 392, 16);
    EXPECT_EQ(lock.first_size, 8u);
    EXPECT_EQ(lock.second_size, 8u);
    XSoundBuf::Lock whole(buffer, 0, 400);
    EXPECT_EQ(lock.second, whole.first);
    EXPECT_EQ(static_cast<uint8_t*>(lock.first), static_cast<uint8_t*>(whole.first) + 392);
  }
  // An offset at the end, a zero length or a length over the size all raise.
  for (auto [offset, bytes] : {std::pair{400u, 4u}, {0u, 0u}, {0u, 404u}})
    EXPECT_THROW(XSoundBuf::Lock(buffer, offset, bytes), std::runtime_error);
}

// Stop pauses a playing loop and keeps its data at 30 frames, which is 60 bytes. Stop frees a
// one-shot outright. A loop that is already paused is freed by a second Stop.
TEST_F(SoundBuffers, StopPausesAPlayingLoopAndFreesEverythingElse) {
  XSoundBuf looped, once, idle_loop;
  fill(looped, ramp(100));
  fill(once, ramp(100));
  fill(idle_loop, ramp(100));
  looped.Play(true);
  once.Play(false);
  render(30);
  looped.Stop();
  once.Stop();
  idle_loop.Play(true);
  idle_loop.Stop();  // playing: kept
  EXPECT_FALSE(looped.IsEmpty());
  EXPECT_FALSE(looped.IsPlaying());
  EXPECT_EQ(looped.GetPosition(), 60u);
  EXPECT_TRUE(once.IsEmpty());
  EXPECT_EQ(once.GetPosition(), 0u);
  idle_loop.Stop();  // paused loop: now freed
  EXPECT_TRUE(idle_loop.IsEmpty());

  auto out = render(5);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(looped.RePlay(), 0);
  out = render(1);
  // RePlay resumes the loop at frame 30, whose ramp value is 30 × 100.
  EXPECT_EQ(out[0], 3000);  // continues where it paused
}

// The rejected formats are 3 or 0 channels, a rate of 50, 2 bytes (under one stereo frame) and a
// negative size. The buffer stays empty, its calls do nothing, and a lock gives null regions
// instead of raising.
TEST_F(SoundBuffers, BadFormatsRaiseAndEmptyBuffersDoNothing) {
  XSoundBuf buffer;
  for (auto [channels, rate, bytes] :
       {std::tuple{3, 44100, 400}, {0, 44100, 400}, {2, 50, 400}, {2, 44100, 2}, {2, 44100, -4}})
    EXPECT_THROW(buffer.Create(channels, rate, bytes), std::runtime_error) << channels;
  EXPECT_TRUE(buffer.IsEmpty());
  buffer.Play(true);
  buffer.SetVolume(5, 10);
  buffer.SetPan(5, 10);
  EXPECT_FALSE(buffer.IsPlaying());
  EXPECT_EQ(buffer.GetPosition(), 0u);
  XSoundBuf::Lock lock(buffer, 0, 4);
  EXPECT_EQ(lock.first, nullptr);
  EXPECT_EQ(lock.second, nullptr);
}

TEST_F(SoundBuffers, TermEmptiesEveryBufferUnderTheSoundLockAndLaterCreatesDoNothing) {
  Section section;
  set_sound_lock(&section);
  auto b1 = std::make_unique<XSoundBuf>();
  XSoundBuf b2;
  fill(*b1, ramp(10));
  fill(b2, ramp(10));
  b2.Play(true);
  // Both buffers hold voices, b1 unplayed, so a created buffer has a voice whether or not it
  // plays.
  EXPECT_EQ(sound_mixer().VoiceCount(), 2u);
  device.Term();
  set_sound_lock(nullptr);
  EXPECT_EQ(output.closed, 1);
  EXPECT_TRUE(b1->IsEmpty());
  EXPECT_TRUE(b2.IsEmpty());
  EXPECT_FALSE(b2.IsPlaying());
  EXPECT_EQ(sound_mixer().VoiceCount(), 0u);
  // Destroying a buffer after Term, and creating one, leaves the emptied state as it is.
  b1.reset();  // after Term: leaves the set alone
  b2.Create(2, 44100, 400);
  EXPECT_TRUE(b2.IsEmpty());
}

// With no output available Init raises, yet the buffers' calls and Term still run without effect.
TEST(SoundDevice, NoDeviceIsAnErrorAndTheGameStaysSilent) {
  TestSoundOutput output;
  output.available = false;
  set_sound_output(&output);
  test::start_units({kSoundDeviceUnit});
  XSound device;
  EXPECT_THROW(device.Init(1), std::runtime_error);
  EXPECT_FALSE(XSound::IsOpen());
  XSoundBuf buffer;
  buffer.Create(2, 44100, 400);
  EXPECT_TRUE(buffer.IsEmpty());
  device.Term();
  test::end_units();
  set_sound_output(nullptr);
}

// Closing and opening the device again inside its unit (a reopen the
// program does not make yet, but the unit allows): buffers kept across it and
// buffers made after it are still the unit's, so its exit takes their voices
// and a later unit's mixer never sees them.
TEST(SoundDevice, ReopenedDeviceKeepsTrackOfEveryBufferToTheUnitsEnd) {
  // The unit is driven by hand here. kept exists before the first Init and made after the reopen,
  // yet both belong to the unit's set. The module exit empties both, and a new run's mixer counts
  // neither when they are destroyed.
  sound_device_module_init();
  TestSoundOutput output;
  set_sound_output(&output);
  XSound device;
  auto kept = std::make_unique<XSoundBuf>();
  device.Init(1);
  device.Term();
  device.Init(1);
  auto made = std::make_unique<XSoundBuf>();
  kept->Create(2, 44100, 400);
  made->Create(2, 44100, 400);
  made->Play(true);
  EXPECT_EQ(sound_mixer().VoiceCount(), 2u);
  sound_device_module_exit();
  EXPECT_TRUE(kept->IsEmpty());
  EXPECT_TRUE(made->IsEmpty());
  sound_device_module_init();
  kept.reset();
  made.reset();
  EXPECT_EQ(sound_mixer().VoiceCount(), 0u);
  sound_device_module_exit();
  set_sound_output(nullptr);
}

}  // namespace
