// Ogg Vorbis encoding through libvorbisenc, for making sounds (the sample
// game's generator, test fixtures); the engine itself only decodes. A fixed
// stream serial makes the same samples always give the same bytes.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct OggEncoding {
  int channels = 2;
  int rate = 44100;
  int64_t samples = 0;  // per channel
  float quality = 0.4f;
  int serial = 1;
  // Raw "KEY=value" comment lines (loop points, a title), written as they stand.
  std::vector<std::string> comments;
};

// Fills buffer[c][0..count) for every channel with the samples from `offset`.
using OggFill = std::function<void(float** buffer, int64_t offset, int count)>;

// The whole file's bytes; throws std::runtime_error when the encoder refuses
// the format.
std::string encode_ogg(const OggEncoding& format, const OggFill& fill);
