// Ogg Vorbis files made in memory and decoded by libvorbisfile.
#include "tests/support/ogg_fixture.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include "tools/ogg_encoder/ogg_encoder.h"

namespace test {

namespace {

size_t mem_read(void* ptr, size_t size, size_t count, void* source) {
  auto* f = static_cast<OggMemory*>(source);
  // Only the bytes left after pos are copied, and pos moves by that many; at the end this returns
  // 0, which libvorbisfile reads as end of file.
  size_t n = std::min(size * count, f->data->size() - f->pos);
  std::memcpy(ptr, f->data->data() + f->pos, n);
  f->pos += n;
  return n / size;
}

int mem_seek(void* source, ogg_int64_t offset, int whence) {
  auto* f = static_cast<OggMemory*>(source);
  // The target is measured from the start, from pos or from the end; a target outside 0 to size
  // returns -1 and leaves pos alone.
  int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? f->pos : f->data->size();
  int64_t target = base + offset;
  if (target < 0 || target > static_cast<int64_t>(f->data->size())) return -1;
  f->pos = static_cast<size_t>(target);
  return 0;
}

long mem_tell(void* source) { return static_cast<long>(static_cast<OggMemory*>(source)->pos); }

}  // namespace

int ov_open_memory(OggMemory& source, OggVorbis_File& vf) {
  // No close callback, since the caller owns the bytes, and no bytes were read ahead; a negative
  // result means the file did not open.
  return ov_open_callbacks(&source, &vf, nullptr, 0, {mem_read, mem_seek, nullptr, mem_tell});
}

std::string make_ogg(const OggSpec& spec) {
  OggEncoding format;
  format.channels = spec.channels;
  format.rate = spec.rate;
  format.samples = spec.samples;
  format.quality = 0.3f;
  format.serial = spec.serial;
  format.comments = spec.comments;
  // The callback fills `count` samples per channel from sample `offset`; channel 0 starts at 220
  // Hz and reaches 440 Hz after 4 s, since 220 × (1 + 4 × 0.25) = 440.
  return encode_ogg(format, [&](float** buffer, int64_t offset, int count) {
    for (int c = 0; c < spec.channels; ++c) {
      for (int i = 0; i < count; ++i) {
        double t = static_cast<double>(offset + i) / spec.rate;
        double pitch = 220.0 * (c + 1) * (1.0 + t * 0.25);
        buffer[c][i] = static_cast<float>(0.5 * std::sin(2 * M_PI * pitch * t));
      }
    }
  });
}

Decoded reference_decode(const std::string& ogg) {
  Decoded result;
  OggMemory file{&ogg};
  OggVorbis_File vf;
  // On failure, result keeps its zero fields and empty pcm.
  if (ov_open_memory(file, vf) < 0) return result;
  result.channels = ov_info(&vf, -1)->channels;
  result.rate = ov_info(&vf, -1)->rate;
  result.samples = ov_pcm_total(&vf, -1);
  char buffer[4096];
  int section = 0;
  long n;
  while ((n = ov_read(&vf, buffer, sizeof buffer, 0, 2, 1, &section)) > 0) result.pcm.append(buffer, n);
  // The file is cleared before the throw, so an error does not leave the decoder open.
  ov_clear(&vf);
  if (n < 0) throw std::runtime_error("reference decode failed");
  return result;
}

size_t last_page_start(const std::string& ogg) {
  size_t start = 0;
  // A page header is 27 bytes with its segment count at byte 26, followed by the lacing values
  // whose sum is the body; for example, 2 segments of 255 and 10 put the next page 294 bytes on.
  // The walk stops at a short tail or missing "OggS", and 0 means no page.
  for (size_t at = 0; at + 27 <= ogg.size() && ogg.compare(at, 4, "OggS") == 0;) {
    start = at;
    const size_t segments = static_cast<unsigned char>(ogg[at + 26]);
    size_t body = 0;
    for (size_t i = 0; i < segments; ++i) body += static_cast<unsigned char>(ogg[at + 27 + i]);
    at += 27 + segments + body;
  }
  return start;
}

std::string make_damaged_chain() {
  // Each link gets its own serial, which also sets its tone's frequency.
  auto link = [](int serial) {
    OggEncoding format;
    format.channels = 1;
    format.rate = 8000;
    format.samples = 1000;
    format.quality = 0.0f;
    format.serial = serial;
    return encode_ogg(format, [&](float** buffer, int64_t offset, int count) {
      for (int i = 0; i < count; ++i) buffer[0][i] = 0.4f * static_cast<float>(std::sin((offset + i) * 0.05 * serial));
    });
  };
  const std::string first = link(1), second = link(2), third = link(3);
  // The second link starts 86 bytes into the first's last page; the third
  // ends inside its header pages.
  return first.substr(0, last_page_start(first) + 86) + second + third.substr(0, 184);
}

}  // namespace test
