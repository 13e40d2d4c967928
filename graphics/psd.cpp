// The PSD reader. Every count and length the file gives is checked against
// the bytes the stream still holds before anything is allocated or looped
// over, so a hostile header cannot ask for memory the file cannot fill.
#include "graphics/psd.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "foundation/codepage.h"
#include "foundation/error.h"
#include "foundation/stream.h"
#include "foundation/text.h"
#include "graphics/big_endian.h"
#include "graphics/image.h"
#include "graphics/image_readers.h"
#include "graphics/picture_bounds.h"
#include "graphics/pixel_kernels.h"

namespace {

// Cut files, and counts or lengths past the end of the stream.
constexpr const char* kBad = "invalid data";
// What a refusal tells the author the reader does take.
constexpr const char* kReadable = "read are 8 bits per channel in grayscale (1), indexed (2) and RGB (3) mode";

// The smallest layer record: rectangle, channel count, blend signature and
// key, four flag bytes, extra length, mask and blending lengths, an empty
// name with its padding.
constexpr int64_t kMinLayerRecord = 16 + 2 + 8 + 4 + 4 + 4 + 4 + 4;

// PackBits makes at most 128 bytes of 2, so a channel of n pixels takes at
// least n / 64 bytes; twice that room keeps every real file. The slack lets
// a picture without data (a layer without channels) keep a few pixels.
constexpr int64_t kMaxPixelsPerByte = 128;
constexpr int64_t kLayerSlack = 1024;
constexpr int64_t kCompositeSlack = 65536;

void need(bool held) {
  if (!held) fatal_error("%s", kBad);
}

// A size the stream must still hold.
void need_bytes(stream_in& source, int64_t count) { need(count >= 0 && count <= source.rest()); }

bool pixels_fit(int64_t width, int64_t height, int64_t data_bytes, int64_t slack) {
  if (width > INT32_MAX || height > INT32_MAX) return false;
  return width * height <= data_bytes * kMaxPixelsPerByte + slack;
}

void skip_bytes(stream_in& source, uint32_t count) {
  need_bytes(source, count);
  source.skip(static_cast<int32_t>(count));
}

void read_row_counts(stream_in& source, psd_in::channel_t& channel, int32_t rows) {
  need_bytes(source, int64_t{rows} * 2);
  std::vector<uint8_t> bytes(size_t(rows) * 2);
  read_exact(source, bytes.data(), rows * 2, kBad);
  channel.row_counts.resize(rows);
  for (int32_t r = 0; r < rows; ++r) channel.row_counts[r] = be16(&bytes[size_t(r) * 2]);
}

void copy_gray_channel(uint32_t* pixels, const uint8_t* plane, uint32_t id, int count) {
  if (id == 0) {
    for (int i = 0; i < count; ++i) pixels[i] = (pixels[i] & 0xFF000000u) | plane[i] * 0x010101u;
  } else if (id == 0xFFFF) {
    for (int i = 0; i < count; ++i) pixels[i] = (pixels[i] & 0x00FFFFFFu) | uint32_t{plane[i]} << 24;
  }
}

void copy_rgb_channel(uint32_t* pixels, const uint8_t* plane, uint32_t id, int count) {
  int shift;
  switch (id) {
    case 0: shift = 16; break;
    case 1: shift = 8; break;
    case 2: shift = 0; break;
    case 0xFFFF: shift = 24; break;
    default: return;
  }
  uint32_t keep = ~(0xFFu << shift);
  for (int i = 0; i < count; ++i) pixels[i] = (pixels[i] & keep) | uint32_t{plane[i]} << shift;
}

// The index replaces the whole pixel, alpha included.
void copy_indexed_channel(uint32_t* pixels, const uint8_t* plane, uint32_t id, int count,
                          const uint32_t* palette) {
  if (id == 0) {
    for (int i = 0; i < count; ++i) pixels[i] = palette[plane[i]];
  } else if (id == 0xFFFF) {
    copy_gray_channel(pixels, plane, id, count);
  }
}

void fill_opaque_black(Image& image) {
  if (image.Data())
    fill_pixels(reinterpret_cast<uint32_t*>(image.Data()), 0xFF000000u, image.Width() * image.Height());
}

void set_properties(Frame& frame, const char* key, int opacity, int clipping, int flags) {
  frame.properties["Mode"] = strformat("%s (%s)", key, blend_mode_name(key));
  frame.properties["Opacity"] = strformat("%d (%d%%)", opacity, opacity * 100 / 255);
  // One character each; assign(count, char) also keeps GCC 12's false -Wrestrict quiet.
  frame.properties["Visible"].assign(1, flags & 0x02 ? '1' : '0');
  frame.properties["Group"].assign(1, clipping != 0 ? '1' : '0');
}

// A "luni" block: a count and that many big-endian UTF-16 units, all of them
// converted, zero units included.
std::string unicode_name(stream_in& source, uint32_t block_length) {
  need(block_length >= 4);
  uint32_t units = read_be32(source, kBad);
  need(units <= (block_length - 4) / 2);
  std::vector<uint8_t> bytes(size_t(units) * 2);
  read_exact(source, bytes.data(), static_cast<int32_t>(units * 2), kBad);
  std::u16string wide(units, u'\0');
  for (uint32_t i = 0; i < units; ++i) wide[i] = be16(&bytes[size_t(i) * 2]);
  return to_multibyte(wide);
}

}  // namespace

void unpack_bits(uint8_t* dst, int dst_len, const uint8_t* src, int src_len) {
  int in = 0, out = 0;
  while (in < src_len && out < dst_len) {
    int n = src[in++];
    if (n < 128) {
      int run = std::min({n + 1, dst_len - out, src_len - in});
      std::memcpy(dst + out, src + in, run);
      in += n + 1;
      out += run;
    } else if (n > 128) {
      if (in >= src_len) break;
      int run = std::min(257 - n, dst_len - out);
      std::memset(dst + out, src[in++], run);
      out += run;
    }
  }
}

const char* blend_mode_name(const char* key) {
  static const char* const names[][2] = {
      {"norm", "通常"},         {"diss", "ディザ合成"},   {"mul ", "乗算"},         {"scrn", "スクリーン"},
      {"over", "オーバーレイ"}, {"sLit", "ソフトライト"}, {"hLit", "ハードライト"}, {"idiv", "覆い焼き"},
      {"div ", "焼き込み"},     {"dark", "比較（暗）"},   {"lite", "比較（明）"},   {"diff", "差の絶対値"},
      {"smud", "除外"},         {"hue ", "色相"},         {"sat ", "彩度"},         {"colr", "カラー"},
      {"lum ", "輝度"},
  };
  for (const auto& entry : names)
    if (std::strcmp(key, entry[0]) == 0) return entry[1];
  return "???";
}

void psd_in::Load(Frames& target, stream_in& source) {
  ReadHeader(target, source);
  ReadColorModeData(source);
  skip_bytes(source, read_be32(source, kBad));  // image resources

  target.resize(1);
  target[0] = Frame();
  uint32_t section = read_be32(source, kBad);
  if (section != 0) {
    need_bytes(source, section);
    int64_t section_end = int64_t{source.tell()} + section;
    LoadLayers(target, source);
    source.seek(static_cast<int32_t>(section_end));
  }
  LoadComposite(target, source);
}

void psd_in::ReadHeader(Frames& target, stream_in& source) {
  uint8_t header[26] = {};
  int32_t got = source.read(header, sizeof header);
  if (std::memcmp(header, "8BPS", 4) != 0) fatal_error("invalid signature");
  if (got != sizeof header) fatal_error("%s", kBad);
  if (be16(header + 4) != 1) fatal_error("invalid version");
  channel_count_ = be16(header + 12);
  target.height = static_cast<int32_t>(be32(header + 14));
  target.width = static_cast<int32_t>(be32(header + 18));
  mode_ = be16(header + 24);
  if (be16(header + 22) != 8) fatal_error("invalid depth %u (%s)", unsigned{be16(header + 22)}, kReadable);
}

void psd_in::Bound(int64_t width, int64_t height) {
  check_picture_size(width, height, decoded_);
  if (width > 0 && height > 0) decoded_ += width * height * 4;
}

void psd_in::ReadColorModeData(stream_in& source) {
  int32_t size = static_cast<int32_t>(read_be32(source, kBad));
  // An indexed document has no colours without its table.
  if (size <= 0) {
    if (mode_ == 2) fatal_error("invalid color_mode_size");
    return;
  }
  if (mode_ != 2) fatal_error("invalid color mode %d (%s)", mode_, kReadable);
  if (size != 768) fatal_error("invalid color_mode_size");
  uint8_t table[768];
  read_exact(source, table, sizeof table, kBad);
  for (int i = 0; i < 256; ++i)
    palette_[i] = 0xFF000000u | uint32_t{table[i]} << 16 | uint32_t{table[256 + i]} << 8 | table[512 + i];
}

void psd_in::LoadLayers(Frames& target, stream_in& source) {
  read_be32(source, kBad);  // the layer info length says nothing the records do not
  int32_t count = std::abs(static_cast<int16_t>(read_be16(source, kBad)));
  need_bytes(source, count * kMinLayerRecord);
  target.resize(count);
  std::vector<std::vector<channel_t>> channels(count);
  layer_sizes_.clear();
  for (int32_t i = 0; i < count; ++i) LoadLayerRecord(target[i], channels[i], source);
  // The composite comes after the layers' data: the whole file is weighed
  // before any layer is made.
  check_picture_size(target.width, target.height, decoded_);
  for (int32_t i = 0; i < count; ++i) {
    target[i].Create(4, layer_sizes_[size_t(i)].first, layer_sizes_[size_t(i)].second);
    fill_opaque_black(target[i]);
  }

  need_bytes(source, claimed_);
  for (int32_t i = 0; i < count; ++i) LoadLayerChannels(target[i], channels[i], source);
}

void psd_in::LoadLayerChannels(Frame& frame, std::vector<channel_t>& channels, stream_in& source) {
  for (channel_t& channel : channels) {
    if (frame.Height() == 0) {
      skip_bytes(source, channel.length);
      continue;
    }
    int64_t start = source.tell();
    channel.compression = read_be16(source, kBad);
    if (channel.compression != 0) read_row_counts(source, channel, frame.Height());
    LoadPixelData(source, channel, frame);
    if (source.tell() != start + channel.length) fatal_error("%s", kBad);
  }
}

void psd_in::LoadLayerRecord(Frame& frame, std::vector<channel_t>& channels, stream_in& source) {
  uint8_t rect[16];
  read_exact(source, rect, sizeof rect, kBad);
  int32_t top = static_cast<int32_t>(be32(rect)), left = static_cast<int32_t>(be32(rect + 4));
  int64_t height = int64_t{static_cast<int32_t>(be32(rect + 8))} - top;
  int64_t width = int64_t{static_cast<int32_t>(be32(rect + 12))} - left;
  frame.x = left;
  frame.y = top;
  frame.alpha = true;

  uint16_t channel_count = read_be16(source, kBad);
  need_bytes(source, int64_t{channel_count} * 6);
  channels.resize(channel_count);
  int64_t data_bytes = 0;
  for (channel_t& channel : channels) {
    uint8_t entry[6];
    read_exact(source, entry, sizeof entry, kBad);
    channel.id = be16(entry);
    channel.length = be32(entry + 2);
    data_bytes += channel.length;
  }
  // Every layer's channel data follows the records, so the stream must
  // still hold all that the records so far declare.
  claimed_ += data_bytes;
  need_bytes(source, claimed_);

  uint8_t blend[12];
  read_exact(source, blend, sizeof blend, kBad);
  if (std::memcmp(blend, "8BIM", 4) != 0) fatal_error("must be 8BIM");
  char key[5] = {};
  std::memcpy(key, blend + 4, 4);
  int opacity = blend[8], clipping = blend[9], flags = blend[10];

  // A negative rectangle, like an empty one, gives no pixels. The pixels are
  // made once every record is read and counted.
  std::pair<int32_t, int32_t> size;
  if (!(flags & 0x10) && width > 0 && height > 0) {
    need(pixels_fit(width, height, data_bytes, kLayerSlack));
    Bound(width, height);
    size = {static_cast<int32_t>(width), static_cast<int32_t>(height)};
  }
  layer_sizes_.push_back(size);

  uint32_t extra = read_be32(source, kBad);
  need_bytes(source, extra);
  int64_t extra_end = int64_t{source.tell()} + extra;
  skip_bytes(source, read_be32(source, kBad));  // layer mask data
  skip_bytes(source, read_be32(source, kBad));  // blending ranges

  uint8_t name_length = read_be8(source, kBad);
  std::string name(name_length, '\0');
  read_exact(source, name.data(), name_length, kBad);
  source.skip(3 - name_length % 4);

  while (source.tell() < extra_end) {
    uint8_t head[12];
    read_exact(source, head, sizeof head, kBad);
    if (std::memcmp(head, "8BIM", 4) != 0) fatal_error("must be 8BIM");
    uint32_t length = be32(head + 8);
    // A length past the stream would wrap the position and read this block
    // again without end.
    need_bytes(source, length);
    int64_t block_end = int64_t{source.tell()} + length;
    if (std::memcmp(head + 4, "luni", 4) == 0) name = unicode_name(source, length);
    source.seek(static_cast<int32_t>(block_end));
  }
  frame.name = name;
  set_properties(frame, key, opacity, clipping, flags);
}

void psd_in::LoadComposite(Frames& target, stream_in& source) {
  int32_t compression = read_be16(source, kBad);
  int64_t width = target.width, height = target.height;
  need(width >= 0 && height >= 0);
  // Row tables, or raw planes, of every channel before any is allocated.
  int64_t per_channel = compression != 0 ? height * 2 : width * height;
  need(channel_count_ == 0 || per_channel <= source.rest() / channel_count_);
  std::vector<channel_t> merged(channel_count_);
  for (uint32_t j = 0; j < channel_count_; ++j) {
    if (compression != 0) read_row_counts(source, merged[j], target.height);
    merged[j].compression = compression;
    merged[j].id = j;
  }
  need(pixels_fit(width, height, source.rest(), kCompositeSlack));
  Bound(width, height);
  target.Create(4, target.width, target.height);
  fill_opaque_black(target);
  for (channel_t& channel : merged) LoadPixelData(source, channel, target);
}

void psd_in::LoadPixelData(stream_in& source, channel_t& channel, Image& image) {
  int32_t width = image.Width(), height = image.Height();
  int32_t count = width * height;
  std::vector<uint8_t> plane;
  if (channel.compression == 0) {
    need_bytes(source, count);
    plane.resize(count);
    read_exact(source, plane.data(), count, kBad);
  } else if (channel.compression == 1) {
    if (channel.row_counts.size() != size_t(height)) runtime_error_at("psd_in::LoadPixelData", 161);
    plane.resize(count);
    int32_t largest = 0;
    for (int32_t n : channel.row_counts) largest = std::max(largest, n);
    std::vector<uint8_t> row(largest);
    for (int32_t r = 0; r < height; ++r) {
      int32_t n = channel.row_counts[r];
      read_exact(source, row.data(), n, kBad);
      unpack_bits(plane.data() + size_t(r) * width, width, row.data(), n);
    }
  } else {
    fatal_error("invalid comp type");
  }

  auto* pixels = reinterpret_cast<uint32_t*>(image.Data());
  switch (mode_) {
    case 1: copy_gray_channel(pixels, plane.data(), channel.id, count); break;
    case 2: copy_indexed_channel(pixels, plane.data(), channel.id, count, palette_); break;
    case 3: copy_rgb_channel(pixels, plane.data(), channel.id, count); break;
    default: fatal_error("invalid color mode %d (%s)", mode_, kReadable);
  }
}

void load_psd(Frames& frames, stream_in& source) {
  psd_in reader;
  reader.Load(frames, source);
}
