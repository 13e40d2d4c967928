// Drawing between images: clipping, blits of images and sprites (opaque,
// alpha over, alpha over alpha, each at an opacity), fills and the colour
// filter. Only depth-4 images are drawn; anything else (an empty image
// included) makes the call do nothing. Pixels go through the row kernels of
// graphics/pixel_kernels.h, so the results are theirs bit for bit.
#pragma once
#include <cstdint>
#include <vector>

#include "graphics/image.h"

// Clips a rectangle of src placed at (dx, dy) in dst to both images. False,
// with nothing changed, when either image is not depth 4; otherwise the
// values are clipped and the result says whether anything is left.
bool clip_blit(const Image& dst, const Image& src, int& dx, int& dy, int& w, int& h, int& sx, int& sy);
bool clip_fill(const Image& img, int& x, int& y, int& w, int& h);

// Rectangle blits: w x h pixels of src from (sx, sy) to (dx, dy) in dst.
void blt_rect(Image& dst, int dx, int dy, int w, int h, const Image& src, int sx, int sy);
void blt_rect_opacity(Image& dst, int dx, int dy, int w, int h, const Image& src, int sx, int sy, int opacity);
void draw_rect(Image& dst, int dx, int dy, int w, int h, const Image& src, int sx, int sy);
void draw_rect_opacity(Image& dst, int dx, int dy, int w, int h, const Image& src, int sx, int sy, int opacity);
void layer_rect_opacity(Image& dst, int dx, int dy, int w, int h, const Image& src, int sx, int sy, int opacity);

// Whole-image blits of src to (x, y).
void blt_image(Image& dst, int x, int y, const Image& src);
void draw_image(Image& dst, int x, int y, const Image& src);
void blt_image_opacity(Image& dst, int x, int y, const Image& src, int opacity);
void draw_image_opacity(Image& dst, int x, int y, const Image& src, int opacity);
void layer_image_opacity(Image& dst, int x, int y, const Image& src, int opacity);
// The top-left w x h pixels of src.
void draw_part(Image& dst, int x, int y, int w, int h, const Image& src, int opacity);

// Sprites are drawn at (x, y) plus their own offset: copied opaque when
// src_alpha is false, else blended over a destination that has its own
// alpha (dst_alpha) or is treated as opaque.
void draw_sprite(Image& dst, bool dst_alpha, int x, int y, const Sprite& sprite, bool src_alpha, int opacity);
void blit_sprite(Image& dst, int x, int y, const Sprite& sprite);
void blit_sprite_opacity(Image& dst, int x, int y, const Sprite& sprite, int opacity);
void blit_sprite_on_sprite(Sprite& dst, int x, int y, const Sprite& sprite, int opacity);

// Per row of a picture, where drawing it with alpha changes anything (from
// its first pixel that is not transparent to its last) and where it copies
// exactly whatever the pairing of its pixels (its widest run of opaque
// pixels less the pixel at each end). Worked out once per picture.
class AlphaSpans {
public:
  struct Row {
    int drawn_begin, drawn_end;    // empty when the row is transparent
    int opaque_begin, opaque_end;  // empty when begin >= end
  };

  AlphaSpans() = default;
  // An image that is not depth 4 gets no rows.
  explicit AlphaSpans(const Image& image);
  int Rows() const { return static_cast<int>(rows_.size()); }
  const Row& At(int y) const { return rows_[static_cast<size_t>(y)]; }
  // Different for spans worked out apart, the same for copies; 0 for none.
  uint64_t Serial() const { return serial_; }

private:
  std::vector<Row> rows_;
  uint64_t serial_ = 0;
};

// One layer of a stack: blit_sprite(dst, x, y, *sprite). spans, when given,
// must be those of the sprite's pixels as they are now.
struct SpriteBlit {
  const Sprite* sprite;
  int x, y;
  const AlphaSpans* spans = nullptr;
};
// The pixels of blit_sprite for each layer in order, bottom first, after
// zeroing every pixel when clear is set. The stack is drawn row by row, so a
// row of dst stays in the cache while every layer is laid on it, and what an
// opaque copy hides underneath is not drawn at all. What each row draws is
// worked out once and kept (per thread) for the next call with the same
// layer places, spans and target size.
void blit_sprites(Image& dst, const SpriteBlit* layers, int count, bool clear);

void fill_image(Image& img, uint32_t colour);
// Full strength is 256; see fill_row_opacity.
void fill_image_opacity(Image& img, uint32_t colour, int opacity);
void fill_rect_opacity(Image& img, int x, int y, int w, int h, uint32_t colour, int opacity);

// The stage's colour filter over the whole pixel store: every byte b becomes
// max(0, min(255, b + add) - sub) with the bytes of add and sub at the same
// place in the word. Nothing when both are 0. The stage owns the pair and
// passes it in.
void apply_color_filter(Image& img, uint32_t filter_add, uint32_t filter_sub);
