// Supersampled coverage: the block counting adds up eight block columns at
// a time, one byte of a 64-bit word each.
#include "text/glyph_rasterizer.h"

#include <algorithm>
#include <cstring>
#include <vector>


namespace {

constexpr uint64_t kOnes2 = 0x5555555555555555ull;
constexpr uint64_t kOnes4 = 0x3333333333333333ull;
constexpr uint64_t kLowNibbles = 0x0F0F0F0F0F0F0F0Full;

// The set bits of each nibble, in that nibble (0 to 4).
uint64_t bits_per_nibble(uint64_t x) {
  x = x - ((x >> 1) & kOnes2);
  return (x & kOnes4) + ((x >> 2) & kOnes4);
}

// Up to eight bytes of a row from column k; bytes past the row read as 0.
uint64_t load_columns(const uint8_t* row, int32_t k, int32_t row_bytes) {
  uint64_t word = 0;
  if (row_bytes - k >= 8)
    std::memcpy(&word, row + k, 8);
  else
    std::memcpy(&word, row + k, static_cast<size_t>(row_bytes - k));
  return word;
}

// Coverage of block row j into dst (n bytes). Two rows are added while the
// counts are still per nibble (at most 8 each), then folded into bytes.
void count_blocks(const GlyphOutline& outline, int32_t j, int32_t n, uint8_t* dst) {
  int32_t first = j * 8;
  int32_t last = std::min<int32_t>(first + 8, static_cast<int32_t>(outline.black_box_y));
  const uint8_t* rows = outline.bits.data();
  int32_t stride = outline.stride;
  for (int32_t k = 0; k < n; k += 8) {
    uint64_t sums = 0;  // at most 64 per byte: no carry into the next
    for (int32_t y = first; y < last; y += 2) {
      uint64_t pair = bits_per_nibble(load_columns(rows + y * stride, k, stride));
      if (y + 1 < last) pair += bits_per_nibble(load_columns(rows + (y + 1) * stride, k, stride));
      sums += (pair & kLowNibbles) + ((pair >> 4) & kLowNibbles);
    }
    for (int32_t i = 0; i < 8 && k + i < n; ++i)
      dst[k + i] = static_cast<uint8_t>(std::min<uint32_t>(255, ((sums >> (8 * i)) & 0xFF) * 4));
  }
}

// Each value becomes the saturated sum of itself and the `spread` values to
// its left; the row grows by b columns.
void smear(const uint8_t* src, int32_t n, int32_t b, uint8_t* dst) {
  int32_t spread = std::min(b, 8);
  for (int32_t k = 0; k < n + b; ++k) {
    int32_t sum = 0;
    for (int32_t i = std::max(0, k - spread); i <= std::min(k, n - 1); ++i) sum += src[i];
    dst[k] = static_cast<uint8_t>(std::min(255, sum));
  }
}

}  // namespace

void GlyphRasterizer::Rasterize(Glyph& glyph, int32_t code) {
  FontFace& face = font.Face();
  TextMetrics metrics = face.Metrics();
  glyph.height = metrics.height;
  glyph.ascent = metrics.ascent;
  if (int32_t error = face.Outline(code, kScale, outline_))
    font_error("GlyphRasterizer::Rasterize", 73, error);
  glyph.advance = std::max(outline_.cell_inc_x, outline_.cell_inc_y) / kScale;
  glyph.origin_x = outline_.origin_x / kScale;
  glyph.origin_y = outline_.origin_y / kScale;
  if (outline_.black_box_x == 0 || outline_.black_box_y == 0) return;

  int32_t n = static_cast<int32_t>((outline_.black_box_x + 7) / 8);
  int32_t r = static_cast<int32_t>((outline_.black_box_y + 7) / 8);
  if (outline_.stride < n || outline_.bits.size() < size_t(outline_.stride) * outline_.black_box_y)
    font_error("GlyphRasterizer::Rasterize", 92, 0);
  int32_t b = bold ? metrics.height / 50 + 1 : 0;

  Image coverage;
  coverage.Create(1, n + b, r);
  std::vector<uint8_t> row(b > 0 ? static_cast<size_t>(n) : 0);
  for (int32_t j = 0; j < r; ++j) {
    uint8_t* dst = coverage.Data() + j * (n + b);
    if (b > 0) {
      count_blocks(outline_, j, n, row.data());
      smear(row.data(), n, b, dst);
    } else {
      count_blocks(outline_, j, n, dst);
    }
  }
  glyph.coverage = coverage;
}
