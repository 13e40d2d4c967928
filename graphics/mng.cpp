// The MNG subset the engine's animations use: frame size and tick rate,
// objects defined, moved and shown, subframe names and delays, the loop, a
// global palette, and embedded PNG images decoded by png_in. Nothing is
// composed: every shown image is one frame at its own position.
#include <png.h>

#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <exception>
#include <map>
#include <string>
#include <vector>

#include "foundation/error.h"
#include "foundation/stream.h"
#include "graphics/big_endian.h"
#include "graphics/image.h"
#include "graphics/image_readers.h"
#include "graphics/picture_bounds.h"
#include "graphics/png.h"

namespace {

// A stream that ends inside a chunk fails its CRC test.
constexpr const char* kCut = "CRC error";

// SHOW copies a stored image's name and texts into every frame it appends, so
// a small file could repeat a large text without end; the frames may hold
// this much beyond 64 times the file's size.
constexpr int64_t kFrameBytesBase = 16 << 20;
constexpr int64_t kFrameBytesPerFileByte = 64;

struct global_palette {
  uint8_t colors[768] = {};
  uint32_t color_count = 0;
  uint8_t alpha[256] = {};
  uint32_t alpha_count = 0;
};

class mng_in : public png_in {
public:
  mng_in(stream_in& source, global_palette* store) : png_in(source), palette_store(store) {}
  ~mng_in() override = default;

  // Every PLTE of the image, an empty one included, goes to unknown_fn.
  void TakePalettes();
  // The global transparency for an image that took the global palette.
  void ShareTransparency();

  global_palette* palette_store;
  bool global_palette_used = false;

private:
  static int unknown_fn(png_structp png, png_unknown_chunkp chunk);
  void SetPalette(const uint8_t* colors, uint32_t count);
};

void mng_in::TakePalettes() {
  static const png_byte plte[5] = "PLTE";
  SkipSignature();
  if (setjmp(png_jmpbuf(png_))) Raise();
  // Unknown chunks the callback leaves are kept only when safe, so the
  // library refuses a critical one and says nothing about the setting.
  png_set_keep_unknown_chunks(png_, PNG_HANDLE_CHUNK_IF_SAFE, nullptr, 0);
  png_set_keep_unknown_chunks(png_, PNG_HANDLE_CHUNK_ALWAYS, plte, 1);
  png_set_read_user_chunk_fn(png_, this, unknown_fn);
}

void mng_in::ShareTransparency() {
  if (setjmp(png_jmpbuf(png_))) Raise();
  if (global_palette_used && !png_get_valid(png_, info_, PNG_INFO_tRNS))
    png_set_tRNS(png_, info_, palette_store->alpha, static_cast<int>(palette_store->alpha_count), nullptr);
}

// libpng refuses a palette longer than a palette image's bit depth allows
// (a 4-bit image takes 16 entries), so the surplus is dropped, as the
// library does for a plain PNG's own PLTE. More than 256 entries stays the
// library's error for a palette image and is ignored by the others.
void mng_in::SetPalette(const uint8_t* colors, uint32_t count) {
  bool indexed = png_get_color_type(png_, info_) == PNG_COLOR_TYPE_PALETTE;
  if (count > 256) {
    if (indexed) png_error(png_, "Invalid palette length");
    return;
  }
  if (indexed) count = std::min(count, 1u << png_get_bit_depth(png_, info_));
  png_color palette[256];
  for (uint32_t i = 0; i < count; ++i) palette[i] = {colors[i * 3], colors[i * 3 + 1], colors[i * 3 + 2]};
  png_set_PLTE(png_, info_, palette, static_cast<int>(count));
}

// Runs inside the library's read of the chunks: it may jump out through the
// library's error, so everything it owns is released before that can happen.
int mng_in::unknown_fn(png_structp png, png_unknown_chunkp chunk) {
  // Another unknown chunk: an ancillary one (lower-case first letter) is
  // skipped, a critical one left to the library, which refuses it.
  if (std::memcmp(chunk->name, "PLTE", 4) != 0) return (chunk->name[0] & 0x20) != 0;
  auto* self = static_cast<mng_in*>(png_get_user_chunk_ptr(png));
  if (!self) {
    auto* context = static_cast<png_io::context*>(png_get_error_ptr(png));
    try {
      runtime_error_at("mng_in::unknown_fn", 57);
    } catch (...) {
      if (context) context->pending = std::current_exception();
    }
    png_error(png, "no user chunk pointer");
  }
  if (chunk->size > 0) {
    self->SetPalette(chunk->data, static_cast<uint32_t>(chunk->size / 3));
  } else {
    self->global_palette_used = true;
    self->SetPalette(self->palette_store->colors, self->palette_store->color_count);
  }
  return 1;
}

// The chunk data with fields read in order; a field the data does not hold
// reads as its default.
class fields {
public:
  explicit fields(const std::vector<uint8_t>& data) : data_(data) {}
  bool has(size_t bytes) const { return at_ + bytes <= data_.size(); }
  uint8_t u8() { return has(1) ? data_[at_++] : 0; }
  uint16_t u16() { return has(2) ? be16(take(2)) : 0; }
  uint32_t u32() { return has(4) ? be32(take(4)) : 0; }
  void skip(size_t bytes) { at_ = std::min(data_.size(), at_ + bytes); }
  // Bytes up to a zero byte (consumed) or to the end.
  std::string text() {
    size_t end = at_;
    while (end < data_.size() && data_[end] != 0) ++end;
    std::string s(data_.begin() + at_, data_.begin() + end);
    at_ = std::min(data_.size(), end + 1);
    return s;
  }

private:
  const uint8_t* take(size_t bytes) {
    at_ += bytes;
    return &data_[at_ - bytes];
  }

  const std::vector<uint8_t>& data_;
  size_t at_ = 0;
};

class mng_reader {
public:
  mng_reader(Frames& frames, stream_in& source) : frames_(frames), source_(source) {
    frame_budget_ = kFrameBytesBase + int64_t{source.size()} * kFrameBytesPerFileByte;
  }
  void Read();

private:
  void CountPictures();
  // False at MEND.
  bool Chunk(const char* type, const std::vector<uint8_t>& data);
  void Embedded();
  void Header(const std::vector<uint8_t>& data);
  void Define(const std::vector<uint8_t>& data);
  void Move(const std::vector<uint8_t>& data);
  void Show(const std::vector<uint8_t>& data);
  void Framing(const std::vector<uint8_t>& data);
  void Terminate(const std::vector<uint8_t>& data);
  void Append(const Frame& frame);

  Frames& frames_;
  stream_in& source_;
  std::map<int, Frame> objects_;
  std::string subframe_name_;
  bool fram_seen_ = false;
  uint32_t ms_per_tick_ = 0;
  int32_t default_delay_ = 0, current_delay_ = 0;
  int32_t pending_id_ = 0, pending_hidden_ = 0, pending_x_ = 0, pending_y_ = 0;
  global_palette palette_;
  int64_t frame_budget_;
  int64_t decoded_ = 0;  // pixel bytes of the embedded pictures so far
};

void mng_reader::Read() {
  static const uint8_t signature[8] = {0x8A, 'M', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  uint8_t head[8] = {};
  source_.read(head, 4);
  source_.read(head + 4, 4);
  if (std::memcmp(head, signature, 8) != 0) fatal_error("signature");
  const int32_t first_chunk = source_.tell();
  CountPictures();
  source_.seek(first_chunk);

  while (source_.rest() != 0) {
    read_exact(source_, head, 8, kCut);
    uint32_t length = be32(head);
    char type[5] = {};
    std::memcpy(type, head + 4, 4);
    if (std::strcmp(type, "IHDR") == 0) {
      source_.seek(source_.tell() - 8);
      Embedded();
      continue;
    }
    // Checked before the buffer is made: the data and the CRC must be there.
    if (int64_t{length} + 4 > source_.rest()) fatal_error("%s", kCut);
    std::vector<uint8_t> data(length);
    read_exact(source_, data.data(), static_cast<int32_t>(length), kCut);
    uLong crc = crc32(0, head + 4, 4);
    if (length > 0) crc = crc32(crc, data.data(), length);
    if (read_be32(source_, kCut) != crc) fatal_error("CRC error");
    if (!Chunk(type, data)) break;
  }
  if (frames_.empty()) fatal_error("empty image");
  if (int64_t(frames_.size()) <= frames_.loop_start) fatal_error("empty image(after TERM)");
}

// A walk over the chunk headers alone, up to MEND or to a chunk the file
// does not hold (the read proper says what is wrong there): the embedded
// pictures together are refused before any of them is decoded.
void mng_reader::CountPictures() {
  int64_t decoded = 0;
  uint8_t head[16] = {};
  while (source_.rest() >= 8) {
    read_exact(source_, head, 8, kCut);
    const uint32_t length = be32(head);
    if (std::memcmp(head + 4, "MEND", 4) == 0 || int64_t{length} + 4 > source_.rest()) return;
    uint32_t skipped = length + 4;
    if (std::memcmp(head + 4, "IHDR", 4) == 0 && length >= 8) {
      read_exact(source_, head + 8, 8, kCut);
      skipped -= 8;
      // Sides past 2^31 - 1 are no PNG: the library refuses those itself.
      const uint32_t width = be32(head + 8), height = be32(head + 12);
      if (width <= INT32_MAX && height <= INT32_MAX) {
        check_picture_size(width, height, decoded);
        decoded += decoded_bytes(width, height);
      }
    }
    source_.seek(static_cast<int32_t>(source_.tell() + int64_t{skipped}));
  }
}

bool mng_reader::Chunk(const char* type, const std::vector<uint8_t>& data) {
  std::string t(type);
  if (t == "MEND") return false;
  if (t == "MHDR") Header(data);
  if (t == "DEFI") Define(data);
  if (t == "MOVE") Move(data);
  if (t == "SHOW") Show(data);
  if (t == "FRAM") Framing(data);
  if (t == "TERM") Terminate(data);
  if (t == "PLTE") {
    if (data.size() > sizeof palette_.colors) fatal_error("invalid PLTE chunk");
    std::copy(data.begin(), data.end(), palette_.colors);
    palette_.color_count = static_cast<uint32_t>(data.size() / 3);
  }
  if (t == "tRNS") {
    if (data.size() > sizeof palette_.alpha) fatal_error("invalid tRNS chunk");
    std::copy(data.begin(), data.end(), palette_.alpha);
    palette_.alpha_count = static_cast<uint32_t>(data.size());
  }
  return true;
}

void mng_reader::Header(const std::vector<uint8_t>& data) {
  if (data.size() < 12) fatal_error("invalid MHDR chunk");
  fields f(data);
  frames_.width = static_cast<int32_t>(f.u32());
  frames_.height = static_cast<int32_t>(f.u32());
  uint32_t ticks = f.u32();
  ms_per_tick_ = ticks != 0 ? 1000 / ticks : 0;
  default_delay_ = current_delay_ = static_cast<int32_t>(ms_per_tick_);
}

void mng_reader::Define(const std::vector<uint8_t>& data) {
  fields f(data);
  pending_id_ = f.u16();
  pending_hidden_ = f.u8();
  f.u8();  // concrete flag
  pending_x_ = static_cast<int32_t>(f.u32());
  pending_y_ = static_cast<int32_t>(f.u32());
}

void mng_reader::Move(const std::vector<uint8_t>& data) {
  if (data.size() < 13) fatal_error("invalid MOVE chunk");
  fields f(data);
  uint16_t first = f.u16(), last = f.u16();
  uint8_t kind = f.u8();
  uint32_t x = f.u32(), y = f.u32();
  if (last < first) return;
  for (auto it = objects_.lower_bound(first); it != objects_.end() && it->first <= last; ++it) {
    Frame& object = it->second;
    // Relative moves wrap like the format's 32-bit numbers, never overflow.
    object.x = static_cast<int32_t>(kind == 0 ? x : static_cast<uint32_t>(object.x) + x);
    object.y = static_cast<int32_t>(kind == 0 ? y : static_cast<uint32_t>(object.y) + y);
  }
}

void mng_reader::Show(const std::vector<uint8_t>& data) {
  // No data at all shows every object; one byte is a cut id.
  if (data.size() == 1) fatal_error("invalid SHOW chunk");
  fields f(data);
  uint16_t first = 1, last = 0xFFFF;
  if (!data.empty()) {
    first = f.u16();
    last = f.has(2) ? f.u16() : first;
  }
  if (last < first) return;
  for (auto it = objects_.lower_bound(first); it != objects_.end() && it->first <= last; ++it) {
    Frame shown = it->second;
    shown.delay = current_delay_;
    Append(shown);
  }
}

void mng_reader::Framing(const std::vector<uint8_t>& data) {
  fields f(data);
  f.u8();  // framing mode
  current_delay_ = default_delay_;
  subframe_name_ = f.text();
  fram_seen_ = true;
  uint8_t change_delay = f.u8();
  if (change_delay == 0) return;
  f.skip(3);
  if (!f.has(4)) return;
  // Ticks times milliseconds per tick can pass 32 bits: the delay saturates.
  int64_t delay = int64_t{f.u32()} * ms_per_tick_;
  current_delay_ = static_cast<int32_t>(std::min<int64_t>(delay, INT32_MAX));
  if (change_delay == 2) default_delay_ = current_delay_;
}

void mng_reader::Terminate(const std::vector<uint8_t>& data) {
  // One byte (the action alone) is a whole TERM; a cut one is not.
  if (data.empty() || (data.size() > 1 && data.size() < 10)) fatal_error("invalid TERM chunk");
  frames_.loop_start = static_cast<int32_t>(frames_.size());
  if (data.size() == 1) return;
  fields f(data);
  f.skip(6);
  uint32_t iterations = f.u32();
  frames_.loop_count = iterations >= 0x7FFFFFFF ? -1 : static_cast<int32_t>(iterations);
}

void mng_reader::Append(const Frame& frame) {
  int64_t bytes = sizeof(Frame) + frame.name.size();
  for (const auto& [key, value] : frame.properties) bytes += 64 + key.size() + value.size();
  frame_budget_ -= bytes;
  if (frame_budget_ < 0) fatal_error("too many frames");
  frames_.push_back(frame);
}

void mng_reader::Embedded() {
  Frame frame;
  {
    mng_in png(source_, &palette_);
    png.TakePalettes();
    png.ReadInfo();
    png.ShareTransparency();
    png.decoded_before = decoded_;
    png.Read(frame);
    decoded_ += int64_t{frame.Size()};
  }
  frame.x = pending_x_;
  frame.y = pending_y_;
  frame.delay = current_delay_;
  frame.name = fram_seen_ ? subframe_name_ : frame.properties["Title"];
  if (pending_hidden_ == 0) Append(frame);
  if (pending_id_ != 0) objects_[pending_id_] = frame;
  pending_id_ = pending_hidden_ = pending_x_ = pending_y_ = 0;
}

}  // namespace

void load_mng(Frames& frames, stream_in& source) {
  mng_reader reader(frames, source);
  reader.Read();
}
