// Uncompressed Windows bitmaps of 8, 24 and 32 bits per pixel.
#include <cstring>

#include "foundation/buffer.h"
#include "foundation/error.h"
#include "foundation/little_endian.h"
#include "foundation/stream.h"
#include "graphics/image.h"
#include "graphics/image_readers.h"
#include "graphics/picture_bounds.h"
#include "graphics/pixel_kernels.h"

namespace {

// A cut file still loads, but a header may not claim far more pixel data than
// the file holds: that would only allocate for pixels that are not there.
constexpr int64_t kMaxMissingFactor = 16;
constexpr int64_t kAlwaysAllowed = 64 * 1024;

}  // namespace

void load_bmp(Frames& frames, stream_in& source) {
  int32_t start = source.tell();
  uint8_t file_header[14] = {};
  source.read(file_header, sizeof file_header);
  if (load_le16(file_header) != 0x4D42) fatal_error("'bf.bfType' must be 0x4D42");
  uint32_t off_bits = load_le32(file_header + 10);

  uint8_t info[40] = {};
  source.read(info, sizeof info);
  if (load_le32(info) != 40) fatal_error("'bi.biSize' must be sizeof(BITMAPINFOHEADER)");
  if (load_le16(info + 12) != 1) fatal_error("'bi.biPlanes' must be 1");
  if (load_le32(info + 16) != 0) fatal_error("'bi.biCompression' must be BI_RGB");
  int32_t width = static_cast<int32_t>(load_le32(info + 4));
  int32_t stored_height = static_cast<int32_t>(load_le32(info + 8));
  int bits = load_le16(info + 14);
  uint32_t colors_used = load_le32(info + 32);

  // Checked before anything is allocated.
  if (bits != 8 && bits != 24 && bits != 32) fatal_error("unsupported bpp %d (read are 8, 24 and 32 bits)", bits);
  if (width < 0 || stored_height == INT32_MIN) fatal_error("invalid bitmap size");
  bool top_down = stored_height < 0;
  int32_t height = top_down ? -stored_height : stored_height;
  int64_t row_bytes = bits == 32 ? int64_t{width} * 4 : (int64_t{width} * (bits / 8) + 3) & ~int64_t{3};
  int64_t data_start = int64_t{start} + off_bits;
  int64_t held = source.size() - data_start;
  if (held < 0) held = 0;
  if (height > 0 && row_bytes > (held * kMaxMissingFactor + kAlwaysAllowed) / height)
    fatal_error("invalid bitmap size");
  // Sixteen times what the file holds still leaves a bomb.
  check_picture_size(width, height);

  frames.resize(1);
  Frame& frame = frames[0];
  frame.Create(4, width, height);

  // Indexes past the palette the file declares read as opaque black.
  uint32_t palette[256];
  for (uint32_t& entry : palette) entry = 0xFF000000u;
  if (bits == 8) {
    uint32_t count = colors_used == 0 || colors_used > 256 ? 256 : colors_used;
    uint8_t bytes[256 * 4] = {};
    source.read(bytes, static_cast<int32_t>(count * 4));
    for (uint32_t i = 0; i < count; ++i) palette[i] = load_le32(bytes + i * 4) | 0xFF000000u;
  }
  if (!frame.Data()) return;  // a width or height of 0: no pixels to read

  // A data offset past the end reads as a cut file, never as a failed seek.
  source.seek(static_cast<int32_t>(data_start < source.size() ? data_start : source.size()));
  int32_t pitch = frame.Pitch();
  uint8_t* row = top_down ? frame.Data() : frame.Data() + int64_t{pitch} * (height - 1);
  int32_t step = top_down ? pitch : -pitch;

  if (bits == 32) {
    for (int32_t k = 0; k < height; ++k, row += step) source.read(row, pitch);
    frame.alpha = true;
    return;
  }
  Buffer stored(static_cast<int32_t>(row_bytes));
  const uint8_t* in = stored.Data();
  for (int32_t k = 0; k < height; ++k, row += step) {
    source.read(stored.Data(), stored.Size());
    auto* out = reinterpret_cast<uint32_t*>(row);
    if (bits == 24) {
      expand_rgb24(out, in, width);
    } else {
      for (int32_t x = 0; x < width; ++x) out[x] = palette[in[x]];
    }
  }
}
