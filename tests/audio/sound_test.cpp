// Decoding, loop points and failure cases of Sound and SoundOGG, checked
// against a reference decode of the same file.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "audio/sound.h"
#include "audio/sound_ogg.h"
#include "foundation/memory_stream.h"
#include "tests/support/ogg_fixture.h"

namespace {

using test::OggSpec;

// Wraps the bytes without copying them, so the string must outlive every stream made from it.
smart_ptr<stream_in> memory(const std::string& bytes) {
  return smart_ptr<stream_in>(new memory_in(bytes.data(), static_cast<int32_t>(bytes.size())));
}

// Opens the sound on a proxy, as the resource lookup hands it over.
void open(Sound& sound, const std::string& bytes) {
  proxy_in in(memory(bytes));
  sound.Open(in);
}

// The buffer starts as 0x55 so that bytes Read leaves alone differ from both decoded data and the
// zeros of silence.
std::string read(Sound& sound, int32_t bytes, bool loop, bool* result = nullptr) {
  std::string out(static_cast<size_t>(bytes), '\x55');
  bool r = sound.Read(out.data(), bytes, loop);
  if (result) *result = r;
  return out;
}

// What a looping read of `bytes` from the start must give: the decoded stream
// up to the loop end (or its own end), then the loop section again and again.
std::string looped(const std::string& pcm, int frame, int64_t loop_start, int64_t loop_end,
                   size_t bytes) {
  // Both points are in frames and are multiplied into bytes, and the end is held to the decoded
  // length. For stereo, a loop end of 88200 is byte 352800.
  size_t end = std::min(pcm.size(), static_cast<size_t>(loop_end * frame));
  size_t start = static_cast<size_t>(loop_start * frame);
  std::string out;
  size_t pos = 0;
  while (out.size() < bytes) {
    // Copies up to the loop end or up to the bytes still wanted, then jumps back to the loop start
    // for every later pass.
    size_t n = std::min(end - pos, bytes - out.size());
    out.append(pcm, pos, n);
    pos = start;
  }
  return out;
}

// Returns the message of the first exception thrown, or an empty string when f returns normally.
std::string error_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

TEST(Sound, FormatAndWholeDecodeMatchTheReference) {
  struct Case {
    int channels, rate;
    int64_t samples;
  };
  for (Case c : {Case{2, 44100, 30000}, Case{1, 22050, 12345}, Case{2, 8000, 1}}) {
    SCOPED_TRACE(testing::Message() << c.channels << " ch " << c.rate << " Hz " << c.samples);
    std::string ogg = test::make_ogg({c.channels, c.rate, c.samples, {}});
    test::Decoded ref = test::reference_decode(ogg);
    ASSERT_EQ(ref.samples, c.samples);

    Sound sound;
    open(sound, ogg);
    sound.Prepare();
    EXPECT_EQ(sound.Channels(), c.channels);
    EXPECT_EQ(sound.Rate(), c.rate);
    // Size counts bytes of 16-bit samples: 30000 stereo samples are 120000 bytes.
    EXPECT_EQ(sound.Size(), c.samples * c.channels * 2);

    // Reads in pieces that straddle packet boundaries; the one that meets the
    // end is true with a silent tail, the next is false and all silence.
    const int32_t piece = 4000 * c.channels;
    std::string got;
    bool more = true;
    while (got.size() < ref.pcm.size()) {
      got += read(sound, piece, false, &more);
      // Every read that still delivers some decoded data reports true, even the one that runs past
      // the end.
      ASSERT_TRUE(more);
    }
    std::string tail = got.substr(ref.pcm.size());
    got.resize(ref.pcm.size());
    EXPECT_TRUE(got == ref.pcm);
    EXPECT_EQ(tail, std::string(tail.size(), '\0'));
    // A read made wholly after the end fills its buffer with zeros and reports false.
    EXPECT_EQ(read(sound, piece, false, &more), std::string(piece, '\0'));
    EXPECT_FALSE(more);
  }
}

TEST(Sound, LoopingReadJumpsExactlyAtTheLoopPoints) {
  struct Case {
    const char* what;
    int channels;
    int64_t samples;
    std::vector<std::string> comments;
    int64_t loop_start, loop_end;  // -1: the stream's end
  };
  const std::vector<Case> cases = {
      {"both points", 2, 132300, {"LoopStart=44100", "LoopEnd=88200"}, 44100, 88200},
      {"no comments", 2, 20000, {}, 0, -1},
      {"other tags only", 2, 20000, {"TITLE=x"}, 0, -1},
      {"start alone", 2, 30000, {"LoopStart=12000"}, 12000, -1},
      {"end alone", 2, 30000, {"LoopEnd=17000"}, 0, 17000},
      {"mono", 1, 30000, {"LoopStart=5000", "LoopEnd=25001"}, 5000, 25001},
      {"tags in any case", 2, 30000, {"loopstart=3000", "LOOPEND=9000"}, 3000, 9000},
      {"numbers as atoi", 2, 30000, {"LoopStart=abc", "LoopEnd= 1000x"}, 0, 1000},
      {"first value wins", 2, 30000, {"LoopStart=100", "LoopStart=200", "LoopEnd=+700"}, 100, 700},
      {"end past the stream", 2, 20000, {"LoopStart=7", "LoopEnd=999999"}, 7, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string ogg = test::make_ogg({c.channels, 44100, c.samples, c.comments});
    test::Decoded ref = test::reference_decode(ogg);
    const int frame = c.channels * 2;
    // A negative loop end in the table stands for the decoded length.
    const int64_t end = c.loop_end < 0 ? ref.samples : c.loop_end;

    Sound whole;
    open(whole, ogg);
    whole.Prepare();
    bool result = false;
    // One large read that wraps many times must match the model in looped byte for byte.
    std::string got = read(whole, 1000000, true, &result);
    EXPECT_TRUE(result);
    EXPECT_TRUE(got == looped(ref.pcm, frame, c.loop_start, end, 1000000));

    // Many small reads give the same bytes as one large one.
    Sound pieces;
    open(pieces, ogg);
    pieces.Prepare();
    std::string joined;
    while (joined.size() < 1000000) joined += read(pieces, 1000 * frame, true);
    joined.resize(1000000);
    EXPECT_TRUE(joined == got);
  }
}

// Loops that yield nothing between two jumps end with silence instead of
// spinning under the sound lock; the next read reports the end.
TEST(Sound, LoopingReadThatCannotProgressEnds) {
  struct Case {
    const char* what;
    int64_t samples;
    std::vector<std::string> comments;
    int64_t audible;  // samples before the silence
  };
  const std::vector<Case> cases = {
      {"end equal to start", 20000, {"LoopStart=1000", "LoopEnd=1000"}, 1000},
      {"start at the very end", 20000, {"LoopStart=20000"}, 20000},
      {"start at the end, end beyond", 20000, {"LoopStart=20000", "LoopEnd=30000"}, 20000},
      {"both at zero", 20000, {"LoopEnd=0"}, 0},
      {"no samples", 0, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string ogg = test::make_ogg({2, 44100, c.samples, c.comments});
    test::Decoded ref = test::reference_decode(ogg);
    ASSERT_EQ(ref.samples, c.samples);

    Sound sound;
    open(sound, ogg);
    sound.Prepare();
    bool result = false;
    std::string got = read(sound, 200000, true, &result);
    // Four bytes per stereo 16-bit frame. For example, 1000 audible samples are the first 4000
    // bytes.
    const size_t audible = static_cast<size_t>(c.audible * 4);
    // The read reports true only if it delivered at least one audible sample.
    EXPECT_EQ(result, audible != 0);
    EXPECT_TRUE(got.substr(0, audible) == ref.pcm.substr(0, audible));
    EXPECT_EQ(got.substr(audible), std::string(200000 - audible, '\0'));

    // After the stuck loop has ended, a further looping read is silent and reports false.
    EXPECT_EQ(read(sound, 4000, true, &result), std::string(4000, '\0'));
    EXPECT_FALSE(result);
  }
}

TEST(Sound, BadLoopPointsRaiseTheDecodersError) {
  struct Case {
    const char* what;
    std::vector<std::string> comments;
    const char* error;
  };
  const std::vector<Case> cases = {
      {"negative start", {"LoopStart=-5", "LoopEnd=1000"}, "ov_pcm_seek(-131)"},
      {"start beyond the stream", {"LoopStart=50000", "LoopEnd=1000"}, "ov_pcm_seek(-131)"},
      {"end before start", {"LoopStart=2000", "LoopEnd=1000"}, "ov_read(-131)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string ogg = test::make_ogg({2, 44100, 20000, c.comments});
    Sound sound;
    open(sound, ogg);
    sound.Prepare();
    // Loop points the decoder cannot seek to or read up to surface as its own error from the
    // looping read.
    EXPECT_EQ(error_of([&] { read(sound, 100000, true); }), c.error);
    // The decoder stays and still reads.
    EXPECT_EQ(sound.Channels(), 2);
  }
}

TEST(Sound, ZeroBytesOrNoBufferReadNothing) {
  std::string ogg = test::make_ogg({2, 44100, 5000, {}});
  test::Decoded ref = test::reference_decode(ogg);
  for (bool loop : {false, true}) {
    Sound sound;
    open(sound, ogg);
    sound.Prepare();
    // A null buffer reports true without decoding anything, as the later read shows.
    EXPECT_TRUE(sound.Read(nullptr, 4000, loop));
    char byte = 'x';
    EXPECT_TRUE(sound.Read(&byte, 0, loop));
    // A zero-byte read leaves the buffer untouched.
    EXPECT_EQ(byte, 'x');
    EXPECT_TRUE(read(sound, 4000, loop) == ref.pcm.substr(0, 4000)) << "nothing was decoded before";
  }
}

TEST(Sound, DamagedFileRaisesAtFirstPlayNotAtOpen) {
  std::string good = test::make_ogg({2, 44100, 20000, {}});
  std::string flipped = good;
  // Inverts bytes 120 to 399, or as many as the file has, to damage the headers.
  for (size_t i = 120; i < 400 && i < flipped.size(); ++i) flipped[i] = static_cast<char>(~flipped[i]);
  struct Case {
    const char* what;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"not ogg at all", "RIFF....WAVEfmt this is no sound"},
      {"cut inside the headers", good.substr(0, 100)},
      {"damaged headers", flipped},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sound sound;
    // Open does not parse the data; only Prepare does.
    EXPECT_NO_THROW(open(sound, c.bytes));
    EXPECT_EQ(error_of([&] { sound.Prepare(); }), "runtime error: SoundOGG::Open[75]");
    // After the failed Prepare there is no decoder, so Size is 0 and Read reports false.
    EXPECT_TRUE(sound.loader.empty());
    EXPECT_EQ(sound.Size(), 0);
    EXPECT_FALSE(sound.Read(std::string(16, 'x').data(), 16, false));
  }
}

TEST(Sound, UnpreparedOrEmptySoundPlaysNothing) {
  std::string ogg = test::make_ogg({2, 44100, 5000, {}});
  Sound opened;
  open(opened, ogg);
  Sound never_opened;
  Sound empty;
  open(empty, "");
  empty.Prepare();
  // A sound that was opened but never prepared, one that was never opened and one prepared from no
  // bytes all report zero format and leave the buffer untouched.
  for (Sound* s : {&opened, &never_opened, &empty}) {
    EXPECT_EQ(s->Channels(), 0);
    EXPECT_EQ(s->Rate(), 0);
    EXPECT_EQ(s->Size(), 0);
    std::string buffer(8, 'x');
    EXPECT_FALSE(s->Read(buffer.data(), 8, false));
    EXPECT_EQ(buffer, "xxxxxxxx");
  }
  EXPECT_TRUE(empty.loader.empty());
}

TEST(Sound, OpenSharesTheProxysStreamAndPrepareRewindsIt) {
  std::string ogg = test::make_ogg({2, 44100, 8000, {}});
  test::Decoded ref = test::reference_decode(ogg);
  Sound sound;
  smart_ptr<stream_in> held;
  {
    proxy_in in(memory(ogg));
    held = in.held();
    sound.Open(in);
    EXPECT_EQ(sound.start, 0);
    // The count of 3 shows that the sound took its own share of the stream, next to held and the
    // proxy.
    EXPECT_EQ(held.use_count(), 3);
    char skip[100];
    // The stream's position is shared, so a read through the proxy moves the position the sound
    // sees.
    in.read(skip, sizeof skip);  // moves the position the sound will use
  }
  // The sound keeps the stream after the proxy is gone, still at the position the proxy left.
  EXPECT_EQ(sound.source.tell(), 100);
  // Prepare goes back to the recorded start of 0, so the whole file still decodes despite the 100
  // skipped bytes.
  sound.Prepare();
  EXPECT_TRUE(read(sound, static_cast<int32_t>(ref.pcm.size()), false) == ref.pcm);

  // Dropping the decoder closes the source: the sound must be opened again.
  sound.Close();
  // Close released the sound's share, and its source now reports size 0.
  EXPECT_EQ(held.use_count(), 1);
  EXPECT_EQ(sound.source.size(), 0);
}

TEST(Sound, OpenDropsThePreviousSoundAndStartsAtTheStreamsPosition) {
  std::string first = test::make_ogg({1, 22050, 3000, {}});
  std::string second = test::make_ogg({2, 44100, 4000, {}});
  Sound sound;
  open(sound, first);
  sound.Prepare();
  ASSERT_EQ(sound.Channels(), 1);

  proxy_in in(memory(second));
  in.seek(0);
  sound.Open(in);
  // Opening again drops the decoder made for the first sound, before any new Prepare.
  EXPECT_TRUE(sound.loader.empty());
  sound.Prepare();
  EXPECT_EQ(sound.Channels(), 2);

  // A memory stream gets a reader of its own over the same block.
  memory_in block(second.data(), static_cast<int32_t>(second.size()));
  block.seek(10);
  Sound from_block;
  from_block.Open(block);
  // The start is the block's position when Open was called, here 10, not byte 0.
  EXPECT_EQ(from_block.start, 10);
  EXPECT_EQ(from_block.source.size(), static_cast<int32_t>(second.size()));
  // Opening reads nothing from the block, so its own position stays at 10.
  EXPECT_EQ(block.tell(), 10);
}

TEST(Sound, CopyStartsWithoutDecoderAndDecodesOnItsOwn) {
  std::string ogg = test::make_ogg({2, 44100, 9000, {"LoopStart=100"}});
  test::Decoded ref = test::reference_decode(ogg);
  Sound channel;
  open(channel, ogg);
  channel.Prepare();
  ASSERT_EQ(channel.Channels(), 2);

  Sound port(channel);
  EXPECT_TRUE(port.loader.empty());
  EXPECT_EQ(port.Size(), 0);
  // The copy shares the original's underlying stream but starts without a decoder, so its Size is
  // 0 until it is prepared.
  EXPECT_EQ(port.source.held().get(), channel.source.held().get());
  port.Prepare();
  EXPECT_TRUE(read(port, static_cast<int32_t>(ref.pcm.size()), false) == ref.pcm);
  EXPECT_EQ(channel.Size(), port.Size());
}

// A stream that ignores seeks: the decoder must not believe it moved.
class UnseekableStream : public memory_in {
public:
  using memory_in::memory_in;
  // Seeks and skips are ignored, so the position does not move as the decoder asks.
  void seek(int32_t) override {}
  void skip(int32_t) override {}
};

// A stream whose reads fail part-way, as a file that goes away would.
class FailingStream : public memory_in {
public:
  FailingStream(const void* data, int32_t size, int32_t limit) : memory_in(data, size), limit_(limit) {}
  int32_t read(void* dst, int32_t count) override {
    // The limit is an absolute position: any read that would reach past it throws, however small
    // it is.
    if (tell() + count > limit_) throw std::runtime_error("FIO error: sound.ogg");
    return memory_in::read(dst, count);
  }

private:
  int32_t limit_;
};

TEST(Sound, StreamFailuresReachTheDecoderAsFailures) {
  std::string ogg = test::make_ogg({2, 44100, 40000, {"LoopStart=1"}});
  test::Decoded ref = test::reference_decode(ogg);
  {
    SCOPED_TRACE("seeks that do nothing");
    Sound sound;
    proxy_in in(smart_ptr<stream_in>(new UnseekableStream(ogg.data(), static_cast<int32_t>(ogg.size()))));
    sound.Open(in);
    std::string error = error_of([&] {
      sound.Prepare();
      std::string got = read(sound, static_cast<int32_t>(ref.pcm.size()), false);
      // Either refused or decoded right: never a wrong size or wrong samples.
      EXPECT_EQ(sound.Size(), static_cast<int32_t>(ref.pcm.size()));
      EXPECT_TRUE(got == ref.pcm);
    });
    // A decoder that cannot seek may refuse the stream at Prepare; if it does not, size and
    // samples must still be exact.
    EXPECT_TRUE(error.empty() || error == "runtime error: SoundOGG::Open[75]") << error;
  }
  // The limits fail inside the headers, early in the audio, and 4000 bytes before the file's end.
  for (int32_t limit : {50, 3000, static_cast<int32_t>(ogg.size()) - 4000}) {
    SCOPED_TRACE(limit);
    Sound sound;
    proxy_in in(smart_ptr<stream_in>(new FailingStream(ogg.data(), static_cast<int32_t>(ogg.size()), limit)));
    sound.Open(in);
    std::string error = error_of([&] {
      sound.Prepare();
      // Looping and plain reads alternate, so with LoopStart=1 both the loop seeks and straight
      // decoding meet the failing stream.
      for (int i = 0; i < 100; ++i) read(sound, 40000, i % 2 == 0);
    });
    // The check rfind(..., 0) == 0 tests that the message starts with "ov_read(".
    EXPECT_TRUE(error == "runtime error: SoundOGG::Open[75]" || error.rfind("ov_read(", 0) == 0) << error;
  }
}

}  // namespace
