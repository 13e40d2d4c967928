// Writes the generated sounds as Ogg Vorbis files (see ogg_writer.h).
#include "demo/assets/ogg_writer.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "foundation/file_stream.h"
#include "tools/ogg_encoder/ogg_encoder.h"

// The encoder's settings take the channel count, rate and length from pcm, with fixed quality and
// a fixed serial. encode_ogg pulls samples through the callback, and the finished file is written
// in one piece.
void write_ogg(const std::string& path, const Pcm& pcm, const std::vector<std::string>& comments) {
  OggEncoding format;
  format.channels = static_cast<int>(pcm.channels.size());
  format.rate = pcm.rate;
  format.samples = static_cast<int64_t>(pcm.Length());
  format.quality = 0.4f;
  format.serial = 0x7a5f;
  format.comments = comments;
  const std::string out = encode_ogg(format, [&](float** buffer, int64_t offset, int count) {
    // Copies count samples from offset in each channel; every channel must be at least as long as
    // channel 0, which sets Length.
    for (int c = 0; c < format.channels; ++c) std::copy_n(pcm.channels[c].begin() + offset, count, buffer[c]);
  });
  file_out file(path);
  file.write(out.data(), static_cast<int32_t>(out.size()));
}
