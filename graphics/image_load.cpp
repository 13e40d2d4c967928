// Frames::Load: the format by the first four bytes, then its reader, every
// failure wrapped into one "load error" naming the stream and the position.
#include <cstring>

#include "foundation/error.h"
#include "foundation/little_endian.h"
#include "foundation/stream.h"
#include "graphics/image.h"
#include "graphics/image_readers.h"

namespace {

using image_reader = void (*)(Frames&, stream_in&);

image_reader pick_reader(const uint8_t magic[4]) {
  const uint32_t m = load_le32(magic);
  if ((m & 0xFFFF) == 0x4D42) return load_bmp;
  switch (m) {
    case 0x474E4D8A: return load_mng;
    case 0xE0FFD8FF:
    case 0xE1FFD8FF: return load_jpeg;
    case 0x474E5089: return load_png;
    case 0x53504238: return load_psd;
  }
  return nullptr;
}

}  // namespace

void Frames::Load(stream_in& source) {
  Release();
  alpha = false;
  x = y = 0;
  clear();
  width = height = loop_start = loop_count = 0;

  try {
    int32_t start = source.tell();
    uint8_t magic[4] = {};
    int32_t got = source.read(magic, 4);
    source.seek(start);
    image_reader reader = got == 4 ? pick_reader(magic) : nullptr;
    const char* unknown = "unknown format (read are PNG, JPEG, PSD, MNG and BMP)";
    if (!reader && got == 4 && (load_le32(magic) & 0xFFFFFF) == 0xFFD8FF) refuse_unusual_jpeg(source, unknown);
    if (!reader) fatal_error("%s", unknown);
    reader(*this, source);
  } catch (const std::exception& e) {
    // Memory running out says nothing of the file: no "load error" for it.
    if (is_out_of_memory(e)) throw;
    fatal_error("load error: %s[%d]", source.name(), source.tell());
  } catch (...) {
    fatal_error("load error: %s[%d]", source.name(), source.tell());
  }
}

namespace {

// The composite when it has pixels, else the first frame, else nothing: a
// reader that yields neither leaves the target empty.
const Sprite& chosen_sprite(const Frames& frames) {
  static const Sprite none;
  if (frames.Data()) return frames;
  if (!frames.empty()) return frames.front();
  return none;
}

}  // namespace

void load_image(Image& target, stream_in& source) {
  Frames frames;
  frames.Load(source);
  target = static_cast<const Image&>(chosen_sprite(frames));
}

void load_sprite(Sprite& target, stream_in& source) {
  Frames frames;
  frames.Load(source);
  target = chosen_sprite(frames);
}
