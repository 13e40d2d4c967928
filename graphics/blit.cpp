// Clipping and the image-level blits and fills over the row kernels.
#include "graphics/blit.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <limits>
#include <vector>

#include "graphics/pixel_kernels.h"

namespace {

// Positions come from scripts, so the clipping arithmetic must not overflow:
// it runs in 64 bits and hands back values clamped to int.
int clamp_int(int64_t v) {
  return static_cast<int>(std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

int add_offset(int a, int b) { return clamp_int(int64_t{a} + b); }

uint32_t* pixel_at(Image& img, int x, int y) {
  return reinterpret_cast<uint32_t*>(img.Data()) + (ptrdiff_t{y} * img.Width() + x);
}

const uint32_t* pixel_at(const Image& img, int x, int y) {
  return reinterpret_cast<const uint32_t*>(img.Data()) + (ptrdiff_t{y} * img.Width() + x);
}

using RowKernel = void (*)(uint32_t*, const uint32_t*, int, int);

// Clips, then runs the kernel on each row; the kernel's address parity is the
// pixel's index parity because pixel stores are page-aligned.
void blit_rows(Image& dst, int dx, int dy, int w, int h, const Image& src, int sx, int sy, int opacity,
               RowKernel kernel) {
  if (!clip_blit(dst, src, dx, dy, w, h, sx, sy)) return;
  uint32_t* d = pixel_at(dst, dx, dy);
  const uint32_t* s = pixel_at(src, sx, sy);
  for (int row = 0; row < h; ++row, d += dst.Width(), s += src.Width()) kernel(d, s, w, opacity);
}

}  // namespace

bool clip_blit(const Image& dst, const Image& src, int& dx, int& dy, int& w, int& h, int& sx, int& sy) {
  if (dst.Depth() != 4 || src.Depth() != 4) return false;
  int64_t x = dx, y = dy, width = w, height = h, from_x = sx, from_y = sy;
  if (from_x < 0) x -= from_x, width += from_x, from_x = 0;
  if (from_y < 0) y -= from_y, height += from_y, from_y = 0;
  if (x < 0) width += x, from_x -= x, x = 0;
  if (y < 0) height += y, from_y -= y, y = 0;
  width = std::min({width, dst.Width() - x, src.Width() - from_x});
  height = std::min({height, dst.Height() - y, src.Height() - from_y});
  dx = clamp_int(x), dy = clamp_int(y), w = clamp_int(width), h = clamp_int(height);
  sx = clamp_int(from_x), sy = clamp_int(from_y);
  return width > 0 && height > 0;
}

bool clip_fill(const Image& img, int& x, int& y, int& w, int& h) {
  if (img.Depth() != 4) return false;
  int64_t left = x, top = y, width = w, height = h;
  if (left < 0) width += left, left = 0;
  if (top < 0) height += top, top = 0;
  width = std::min<int64_t>(width, img.Width() - left);
  height = std::min<int64_t>(height, img.Height() - top);
  x = clamp_int(left), y = clamp_int(top), w = clamp_int(width), h = clamp_int(height);
  return width > 0 && height > 0;
}

void blt_rect(Image& dst, int dx, int dy, int w, int h, const Image& src, int sx, int sy) {
  blit_rows(dst, dx, dy, w, h, src, sx, sy, 0, [](uint32_t* d, const uint32_t* s, int n, int) { blt_row(d, s, n); });
}

void blt_rect_opacity(Image& dst, int dx, int dy, int w, int h, const Image& src, int sx, int sy, int opacity) {
  blit_rows(dst, dx, dy, w, h, src, sx, sy, opacity, blt_row_opacity);
}

void draw_rect(Image& dst, int dx, int dy, int w, int h, const Image& src, int sx, int sy) {
  blit_rows(dst, dx, dy, w, h, src, sx, sy, 0, [](uint32_t* d, const uint32_t* s, int n, int) { draw_row(d, s, n); });
}

void draw_rect_opacity(Image& dst, int dx, int dy, int w, int h, const Image& src, int sx, int sy, int opacity) {
  blit_rows(dst, dx, dy, w, h, src, sx, sy, opacity, draw_row_opacity);
}

void layer_rect_opacity(Image& dst, int dx, int dy, int w, int h, const Image& src, int sx, int sy, int opacity) {
  blit_rows(dst, dx, dy, w, h, src, sx, sy, opacity, layer_row_opacity);
}

void blt_image(Image& dst, int x, int y, const Image& src) {
  blt_rect(dst, x, y, src.Width(), src.Height(), src, 0, 0);
}

void draw_image(Image& dst, int x, int y, const Image& src) {
  draw_rect(dst, x, y, src.Width(), src.Height(), src, 0, 0);
}

void blt_image_opacity(Image& dst, int x, int y, const Image& src, int opacity) {
  blt_rect_opacity(dst, x, y, src.Width(), src.Height(), src, 0, 0, opacity);
}

void draw_image_opacity(Image& dst, int x, int y, const Image& src, int opacity) {
  draw_rect_opacity(dst, x, y, src.Width(), src.Height(), src, 0, 0, opacity);
}

void layer_image_opacity(Image& dst, int x, int y, const Image& src, int opacity) {
  layer_rect_opacity(dst, x, y, src.Width(), src.Height(), src, 0, 0, opacity);
}

void draw_part(Image& dst, int x, int y, int w, int h, const Image& src, int opacity) {
  draw_rect_opacity(dst, x, y, w, h, src, 0, 0, opacity);
}

void draw_sprite(Image& dst, bool dst_alpha, int x, int y, const Sprite& sprite, bool src_alpha, int opacity) {
  x = add_offset(x, sprite.x);
  y = add_offset(y, sprite.y);
  if (!src_alpha)
    blt_image_opacity(dst, x, y, sprite, opacity);
  else if (dst_alpha)
    layer_image_opacity(dst, x, y, sprite, opacity);
  else
    draw_image_opacity(dst, x, y, sprite, opacity);
}

void blit_sprite(Image& dst, int x, int y, const Sprite& sprite) {
  draw_sprite(dst, false, x, y, sprite, sprite.alpha, 255);
}

void blit_sprite_opacity(Image& dst, int x, int y, const Sprite& sprite, int opacity) {
  draw_sprite(dst, false, x, y, sprite, sprite.alpha, opacity);
}

void blit_sprite_on_sprite(Sprite& dst, int x, int y, const Sprite& sprite, int opacity) {
  draw_sprite(dst, dst.alpha, x, y, sprite, sprite.alpha, opacity);
}

namespace {

// Serial numbers of worked-out spans start at 1: 0 stands for none. One
// counter for the process, kept on purpose: spans are made on any thread by
// any unit, and a plan told apart by serial must never see one twice.
std::atomic<uint64_t> spans_serials{0};

}  // namespace

AlphaSpans::AlphaSpans(const Image& image) : serial_(++spans_serials) {
  if (image.Depth() != 4) return;
  rows_.reserve(static_cast<size_t>(image.Height()));
  for (int y = 0; y < image.Height(); ++y) {
    const uint32_t* row = pixel_at(image, 0, y);
    Row r{0, 0, 0, 0};
    int widest = 0;
    for (int x = 0; x < image.Width();) {
      const uint32_t a = row[x] >> 24;
      if (a != 0) {
        if (r.drawn_begin == r.drawn_end) r.drawn_begin = x;
        r.drawn_end = x + 1;
      }
      if (a != 255) {
        ++x;
        continue;
      }
      const int begin = x;
      while (x < image.Width() && row[x] >> 24 == 255) ++x;
      r.drawn_end = x;
      if (x - begin > widest) widest = x - begin, r.opaque_begin = begin, r.opaque_end = x;
    }
    // An end pixel paired with a neighbour that is not opaque is blended.
    ++r.opaque_begin, --r.opaque_end;
    rows_.push_back(r);
  }
}

namespace {

// Disjoint, sorted column spans [begin, end) of one row.
struct Span {
  int begin, end;
};

class Spans {
public:
  void Reset() { spans_.clear(); }

  bool Contains(int begin, int end) const {
    for (const Span& s : spans_)
      if (s.begin <= begin && end <= s.end) return true;
    return false;
  }

  // Calls visit(begin, end) for each part of [begin, end) outside the spans.
  template <typename Visit>
  void ForEachGap(int begin, int end, Visit visit) const {
    for (const Span& s : spans_) {
      if (s.end <= begin) continue;
      if (s.begin >= end) break;
      if (s.begin > begin) visit(begin, s.begin);
      begin = std::max(begin, s.end);
    }
    if (begin < end) visit(begin, end);
  }

  void Add(int begin, int end) {
    if (begin >= end) return;
    auto first = std::lower_bound(spans_.begin(), spans_.end(), begin,
                                  [](const Span& s, int x) { return s.end < x; });
    auto last = first;
    while (last != spans_.end() && last->begin <= end) {
      begin = std::min(begin, last->begin);
      end = std::max(end, last->end);
      ++last;
    }
    spans_.insert(spans_.erase(first, last), Span{begin, end});
  }

private:
  std::vector<Span> spans_;
};

// A layer of blit_sprites after clipping: w pixels from column left on rows
// top to bottom - 1; dst row y reads source row sy + y - top from column sx.
struct ClippedLayer {
  int left, top, w, bottom, sx, sy;
  const AlphaSpans* spans;
  // The source pixel drawn at (left, top), and the source's row length:
  // asked of the sprite once, not for every piece.
  const uint32_t* origin;
  int stride;
  bool alpha;
};

// Part of one layer's row, drawn once the whole row has been worked out.
struct Piece {
  const ClippedLayer* layer;
  int begin, end;
};

// Works out, from the top layer down, what each layer draws on one row.
class RowPlan {
public:
  void Plan(const std::vector<ClippedLayer>& layers, uint32_t* row, int y) {
    hidden_.Reset();
    pieces_.clear();
    firsts_.clear();
    for (auto layer = layers.rbegin(); layer != layers.rend(); ++layer) {
      if (y < layer->top || y >= layer->bottom) continue;
      const ClippedLayer& l = *layer;
      firsts_.push_back(pieces_.size());
      if (l.alpha) {
        PlanAlpha(l, row, y);
        continue;
      }
      hidden_.ForEachGap(l.left, l.left + l.w, [&](int b, int e) { pieces_.push_back({&l, b, e}); });
      hidden_.Add(l.left, l.left + l.w);
    }
  }

  const Spans& Hidden() const { return hidden_; }

  // The pieces bottom layer first, each layer's from left to right, the way
  // the memory runs.
  template <typename Visit>
  void ForEachPiece(Visit visit) const {
    size_t end = pieces_.size();
    for (auto first = firsts_.rbegin(); first != firsts_.rend(); end = *first++)
      for (size_t i = *first; i < end; ++i) visit(pieces_[i]);
  }

private:
  // An alpha layer's row is drawn in one piece: its row kernel pairs pixels
  // counting from the start of the row. Its transparent ends may be left out
  // where that keeps the pairing: the piece starts at the row's start or at
  // an even address, and ends at the row's end or four transparent pixels
  // after the last one drawn, so only transparent pixels go alone at its end.
  void PlanAlpha(const ClippedLayer& l, uint32_t* row, int y) {
    int begin = l.left, end = l.left + l.w;
    const AlphaSpans::Row* spans = l.spans ? &l.spans->At(l.sy + y - l.top) : nullptr;
    if (spans) {
      const int drawn_begin = std::max(spans->drawn_begin, l.sx) - l.sx + l.left;
      const int drawn_end = std::min(spans->drawn_end, l.sx + l.w) - l.sx + l.left;
      if (drawn_begin >= drawn_end) return;
      if (l.w > 4) {
        if (drawn_begin > begin) begin = drawn_begin - ((reinterpret_cast<uintptr_t>(row + drawn_begin) >> 2) & 1);
        if (drawn_end + 4 <= end - 4) end = drawn_end + 4;
      }
    }
    VisibleAlpha(l, row, begin, end);
    if (spans) {
      hidden_.Add(std::max(spans->opaque_begin, l.sx) - l.sx + l.left,
                  std::min(spans->opaque_end, l.sx + l.w) - l.sx + l.left);
    }
  }

  // The parts of [begin, end) that layers above leave visible, each drawn
  // as its own row: it starts at an even address (or at begin) and runs on
  // four pixels into what is hidden after it (or to end), so its pixels
  // pair as in the whole row and only hidden ones go alone at its end.
  void VisibleAlpha(const ClippedLayer& l, uint32_t* row, int begin, int end) {
    int piece_begin = -1, piece_end = -1;
    const auto flush = [&] {
      if (piece_begin >= 0) pieces_.push_back({&l, piece_begin, piece_end});
    };
    hidden_.ForEachGap(begin, end, [&](int b, int e) {
      const int start = b == begin ? b : b - static_cast<int>((reinterpret_cast<uintptr_t>(row + b) >> 2) & 1);
      const int stop = e + 4 <= end - 4 ? e + 4 : end;
      if (piece_begin >= 0 && start < piece_end + 2) {
        piece_end = stop;
        return;
      }
      flush();
      piece_begin = start, piece_end = stop;
    });
    flush();
  }

  Spans hidden_;
  std::vector<Piece> pieces_;
  // Where each layer's pieces begin in pieces_, top layer first.
  std::vector<size_t> firsts_;
};

constexpr int kPrefetchRows = 2;

void draw_piece(uint32_t* row, int y, const ClippedLayer& l, int begin, int end) {
  const uint32_t* src = l.origin + (ptrdiff_t{y - l.top} * l.stride + begin - l.left);
  const int n = end - begin;
  // Each row starts new streams in every layer's pictures, too short for the
  // hardware to see coming; asking for them two rows ahead keeps the kernels
  // from waiting on memory.
  if (y + kPrefetchRows < l.bottom) {
    const char* ahead = reinterpret_cast<const char*>(src + kPrefetchRows * ptrdiff_t{l.stride});
    for (int i = 0; i < n * 4; i += 64) __builtin_prefetch(ahead + i);
  }
  if (l.alpha)
    draw_row(row + begin, src, n);
  else
    blt_row(row + begin, src, n);
}

// What a stack's layers are, as far as what each draws on each row goes.
struct LayerKey {
  int left, top, w, bottom, sx, sy;
  uint64_t spans;
  bool alpha;
  bool operator==(const LayerKey&) const = default;
};

LayerKey key_of(const ClippedLayer& l) {
  return {l.left, l.top, l.w, l.bottom, l.sx, l.sy, l.spans ? l.spans->Serial() : 0, l.alpha};
}

// The pieces of every row of a stack, kept while the same stack is drawn
// again: the stage is composed every frame from the same layers, and working
// the pieces out row by row costs about a sixth of a frame. They depend on
// the layers' places and spans, the target's size, the address parity of its
// rows and the clearing, and on nothing else.
class StackPlan {
public:
  // Piece layer kClear zeroes the pixels.
  static constexpr int kClear = -1;
  struct Op {
    int layer, begin, end;
  };

  // Calls draw(row, y, op) for each piece of each row, in drawing order, working
  // the pieces out unless they are those of the last stack. A new plan is
  // drawn row by row as it is made, so working out a row overlaps the
  // memory traffic of the row before.
  template <typename Draw>
  void Run(const std::vector<ClippedLayer>& layers, Image& dst, bool clear, Draw draw) {
    keys_.clear();
    for (const ClippedLayer& l : layers) keys_.push_back(key_of(l));
    const bool odd = odd_base(dst);
    if (keys_ == planned_keys_ && width_ == dst.Width() && height_ == dst.Height() && odd_ == odd && clear_ == clear) {
      for (int y = 0; y < dst.Height(); ++y) DrawRow(pixel_at(dst, 0, y), y, draw);
      return;
    }
    width_ = 0;  // matches no target until the new plan is whole
    ops_.clear();
    row_ends_.clear();
    RowPlan plan;
    for (int y = 0; y < dst.Height(); ++y) {
      uint32_t* row = pixel_at(dst, 0, y);
      plan.Plan(layers, row, y);
      if (clear) plan.Hidden().ForEachGap(0, dst.Width(), [&](int b, int e) { ops_.push_back({kClear, b, e}); });
      plan.ForEachPiece([&](const Piece& piece) {
        ops_.push_back({static_cast<int>(piece.layer - layers.data()), piece.begin, piece.end});
      });
      row_ends_.push_back(ops_.size());
      DrawRow(row, y, draw);
    }
    // A large plan is not kept for later.
    if (ops_.capacity() > 4 * ops_.size() + 1024) ops_.shrink_to_fit();
    planned_keys_.swap(keys_);
    width_ = dst.Width(), height_ = dst.Height(), odd_ = odd, clear_ = clear;
  }

private:
  static bool odd_base(Image& dst) { return (reinterpret_cast<uintptr_t>(dst.Data()) >> 2) & 1; }

  template <typename Draw>
  void DrawRow(uint32_t* row, int y, Draw draw) const {
    const size_t end = row_ends_[static_cast<size_t>(y)];
    for (size_t i = y ? row_ends_[static_cast<size_t>(y) - 1] : 0; i < end; ++i) draw(row, y, ops_[i]);
  }

  std::vector<LayerKey> keys_, planned_keys_;
  int width_ = 0, height_ = 0;
  bool odd_ = false, clear_ = false;
  std::vector<Op> ops_;
  std::vector<size_t> row_ends_;
};

}  // namespace

void blit_sprites(Image& dst, const SpriteBlit* layers, int count, bool clear) {
  if (dst.Depth() != 4) return;
  std::vector<ClippedLayer> clipped;
  clipped.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const Sprite& sprite = *layers[i].sprite;
    int x = add_offset(layers[i].x, sprite.x), y = add_offset(layers[i].y, sprite.y);
    int w = sprite.Width(), h = sprite.Height(), sx = 0, sy = 0;
    if (!clip_blit(dst, sprite, x, y, w, h, sx, sy)) continue;
    const AlphaSpans* spans = layers[i].spans;
    clipped.push_back({x, y, w, y + h, sx, sy, spans && spans->Rows() == sprite.Height() ? spans : nullptr,
                       pixel_at(sprite, sx, sy), sprite.Width(), sprite.alpha});
  }
  // Each drawing thread's own plan, kept so its buffers are reused frame
  // after frame; no unit owns a thread's scratch.
  thread_local StackPlan plan;
  plan.Run(clipped, dst, clear, [&](uint32_t* row, int y, const StackPlan::Op& op) {
    if (op.layer == StackPlan::kClear)
      fill_row(row + op.begin, 0, op.end - op.begin);
    else
      draw_piece(row, y, clipped[static_cast<size_t>(op.layer)], op.begin, op.end);
  });
}

void fill_image(Image& img, uint32_t colour) {
  if (img.Depth() != 4) return;
  fill_row(reinterpret_cast<uint32_t*>(img.Data()), colour, img.Width() * img.Height());
}

void fill_image_opacity(Image& img, uint32_t colour, int opacity) {
  if (img.Depth() != 4) return;
  fill_row_opacity(reinterpret_cast<uint32_t*>(img.Data()), colour, img.Width() * img.Height(), opacity);
}

void fill_rect_opacity(Image& img, int x, int y, int w, int h, uint32_t colour, int opacity) {
  if (!clip_fill(img, x, y, w, h)) return;
  uint32_t* row = pixel_at(img, x, y);
  for (int i = 0; i < h; ++i, row += img.Width()) fill_row_opacity(row, colour, w, opacity);
}

void apply_color_filter(Image& img, uint32_t filter_add, uint32_t filter_sub) {
  if (img.Depth() != 4 || (filter_add == 0 && filter_sub == 0)) return;
  color_filter_row(reinterpret_cast<uint32_t*>(img.Data()), img.Size() / 4, filter_add, filter_sub);
}
