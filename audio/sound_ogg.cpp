// The Ogg Vorbis decoder: stream callbacks, loop points and exact looping.
#include "audio/sound_ogg.h"

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <exception>

#include "audio/ogg_check.h"
#include "foundation/error.h"

namespace {

// The callbacks run inside libvorbisfile: no exception may cross it. An engine
// error has been logged when it was raised; the decoder sees a failed call.

size_t ogg_read(void* ptr, size_t size, size_t count, void* source) {
  if (size == 0) return 0;
  auto* in = static_cast<proxy_in*>(source);
  size_t want = size * count;
  if (count != 0 && want / count != size) want = INT32_MAX;
  if (want > INT32_MAX) want = INT32_MAX;
  try {
    int32_t got = in->read(ptr, static_cast<int32_t>(want));
    return got > 0 ? static_cast<size_t>(got) / size : 0;
  } catch (...) {
    errno = EIO;
    return 0;
  }
}

// A seek that does not land where it was asked reports failure, so the decoder
// never mistakes a clamped position for the one it wanted.
int ogg_seek(void* source, ogg_int64_t offset, int whence) {
  auto* in = static_cast<proxy_in*>(source);
  try {
    int64_t target;
    switch (whence) {
      case SEEK_SET: target = offset; break;
      case SEEK_CUR: target = int64_t{in->tell()} + offset; break;
      case SEEK_END: target = int64_t{in->size()} + offset; break;
      default: return -1;
    }
    if (target < 0 || target > in->size()) return -1;
    in->seek(static_cast<int32_t>(target));
    return in->tell() == target ? 0 : -1;
  } catch (...) {
    return -1;
  }
}

int ogg_close(void* source) {
  static_cast<proxy_in*>(source)->held().reset();
  return 0;
}

long ogg_tell(void* source) {
  try {
    return static_cast<proxy_in*>(source)->tell();
  } catch (...) {
    return -1;
  }
}

// A decimal number as atoi reads it; values beyond 32 bits saturate.
int32_t parse_loop_point(const char* text) {
  while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  int64_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    value = value * 10 + (*text - '0');
    if (value > int64_t{INT32_MAX} + 1) value = int64_t{INT32_MAX} + 1;
  }
  if (negative) value = -value;
  if (value > INT32_MAX) value = INT32_MAX;
  return static_cast<int32_t>(value);
}

}  // namespace

struct SoundOGG::File {
  OggVorbis_File vf{};
};

SoundOGG::SoundOGG() : file_(std::make_unique<File>()) {}

SoundOGG* SoundOGG::Create(proxy_in& stream, const std::string& name) {
  auto* ogg = new SoundOGG;
  try {
    ogg->Open(stream, name);
  } catch (...) {
    delete ogg;
    throw;
  }
  return ogg;
}

SoundOGG::~SoundOGG() { ov_clear(&file_->vf); }

void SoundOGG::Open(proxy_in& stream, const std::string& name) {
  std::string problem;
  if (!name.empty()) {
    const int32_t start = stream.tell();
    problem = check_ogg_file(stream, start);
    stream.seek(start);
    // Only a file cut short goes on to the library, which plays the part
    // before the cut. Any other damage the walk found is refused here: the
    // library would play part of it at most, and on some damaged chains it
    // leaks what it read of them on every open.
    if (!problem.empty() && !problem.starts_with("cut short"))
      fatal_error("%s: %s; not played", name.c_str(), problem.c_str());
  }
  const ov_callbacks callbacks{ogg_read, ogg_seek, ogg_close, ogg_tell};
  if (ov_open_callbacks(&stream, &file_->vf, nullptr, 0, callbacks) < 0) {
    if (name.empty()) runtime_error_at("SoundOGG::Open", 75);
    fatal_error("%s: %s; not played", name.c_str(), problem.empty() ? "damaged Ogg Vorbis headers" : problem.c_str());
  }
  // The decoder plays what it can read: a file cut short plays up to the cut.
  if (!problem.empty()) log_message("%s: %s; plays as far as it decodes", name.c_str(), problem.c_str());
  vorbis_info* info = ov_info(&file_->vf, -1);
  if (!info) fatal_error("ogg: ov_info");
  channels = info->channels;
  rate = static_cast<int32_t>(info->rate);
  ogg_int64_t total = ov_pcm_total(&file_->vf, -1);
  // Sizes are 32-bit throughout the sound path: a longer stream is refused
  // rather than given a wrapped size.
  if (total < 0 || total * channels * 2 > INT32_MAX) fatal_error("ogg: ov_pcm_total");
  size = static_cast<int32_t>(total * channels * 2);
  loop_start = 0;
  loop_end = size;
  vorbis_comment* comment = ov_comment(&file_->vf, -1);
  if (!comment) return;
  if (const char* value = vorbis_comment_query(comment, "LoopStart", 0))
    loop_start = parse_loop_point(value);
  if (const char* value = vorbis_comment_query(comment, "LoopEnd", 0))
    loop_end = parse_loop_point(value);
}

int32_t SoundOGG::Seek(int32_t sample) {
  if (ov_pcm_seek_lap(&file_->vf, static_cast<uint32_t>(sample)) < 0) fatal_error("ogg: ov_pcm_seek");
  return 0;
}

bool SoundOGG::Read(void* buffer, int32_t bytes, bool loop) {
  if (!buffer) return true;
  char* out = static_cast<char*>(buffer);
  return loop ? ReadLooping(out, bytes) : ReadOnce(out, bytes);
}

bool SoundOGG::ReadOnce(char* buffer, int32_t bytes) {
  int32_t rest = bytes;
  while (rest > 0) {
    long n = ov_read(&file_->vf, buffer, rest, 0, 2, 1, &section_);
    if (n < 0) fatal_error("ov_read(%d)", static_cast<int>(n));
    if (n == 0) {
      std::memset(buffer, 0, static_cast<size_t>(rest));
      break;
    }
    buffer += n;
    rest -= static_cast<int32_t>(n);
  }
  return rest == 0 || rest != bytes;
}

// Each read is cut at the loop end, so the jump is exact to the sample. A loop
// that yields nothing between two jumps (end equal to start, start at the very
// end, no samples at all) can never fill the buffer: the rest becomes silence
// and the read ends as a read at the end of a stream does.
bool SoundOGG::ReadLooping(char* buffer, int32_t bytes) {
  const int64_t frame = int64_t{channels} * 2;
  int64_t pos = frame * ov_pcm_tell(&file_->vf);
  const int64_t end = frame * loop_end;
  int32_t rest = bytes;
  bool stalled = false;  // jumped back and decoded nothing since
  while (rest > 0) {
    int64_t chunk = end - pos < rest ? end - pos : rest;
    long n = 0;
    if (chunk != 0) {
      if (chunk < INT_MIN) chunk = INT_MIN;
      n = ov_read(&file_->vf, buffer, static_cast<int>(chunk), 0, 2, 1, &section_);
      if (n < 0) fatal_error("ov_read(%d)", static_cast<int>(n));
      if (n > 0) {
        pos += n;
        buffer += n;
        rest -= static_cast<int32_t>(n);
        stalled = false;
        continue;
      }
    }
    if (stalled) {
      std::memset(buffer, 0, static_cast<size_t>(rest));
      return rest != bytes;
    }
    int r = ov_pcm_seek(&file_->vf, loop_start);
    if (r < 0) fatal_error("ov_pcm_seek(%d)", r);
    pos = frame * loop_start;
    stalled = true;
  }
  return true;
}
