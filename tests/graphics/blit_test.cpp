// Blits, fills and sprite drawing: clipping, opacity and alpha.
#include "graphics/blit.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "graphics/blend_tables.h"

namespace {

class Blit : public testing::Test {
protected:
};

// Builds a depth-4 image whose pixels come from pixel(x, y), with row y starting at index y *
// width.
Image make(int width, int height, const std::function<uint32_t(int x, int y)>& pixel) {
  Image img;
  img.Create(4, width, height);
  auto* p = reinterpret_cast<uint32_t*>(img.Data());
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) p[y * width + x] = pixel(x, y);
  return img;
}

Image solid(int width, int height, uint32_t value) {
  return make(width, height, [=](int, int) { return value; });
}

// Reads one 32-bit pixel, taking rows to be exactly Width() pixels apart.
uint32_t at(const Image& img, int x, int y) {
  return reinterpret_cast<const uint32_t*>(img.Data())[y * img.Width() + x];
}

std::vector<uint32_t> pixels(const Image& img) {
  const auto* p = reinterpret_cast<const uint32_t*>(img.Data());
  return std::vector<uint32_t>(p, p + img.Width() * img.Height());
}

// clip_blit narrows the six values in place and returns whether anything is left. In "above left",
// dx -10 and dy -5 cut 10 columns and 5 rows, so the source starts at 10, 5 and the size shrinks
// to 10 x 15.
TEST_F(Blit, ClipBlit) {
  struct Case {
    const char* what;
    int dx, dy, w, h, sx, sy;
    bool result;
    int cdx, cdy, cw, ch, csx, csy;
  };
  // Destination 100 x 100, source 20 x 20.
  const Case cases[] = {
      {"inside", 5, 6, 20, 20, 0, 0, true, 5, 6, 20, 20, 0, 0},
      {"above left", -10, -5, 20, 20, 0, 0, true, 0, 0, 10, 15, 10, 5},
      {"negative source x", 5, 6, 20, 20, -3, 0, true, 8, 6, 17, 20, 0, 0},
      {"negative source y", 5, 6, 20, 20, 0, -4, true, 5, 10, 20, 16, 0, 0},
      {"both negative", -2, 0, 20, 20, -3, 0, true, 1, 0, 17, 20, 0, 0},
      {"right and bottom edges", 90, 95, 20, 20, 0, 0, true, 90, 95, 10, 5, 0, 0},
      {"short source", 0, 0, 30, 30, 15, 12, true, 0, 0, 5, 8, 15, 12},
      {"past the right", 100, 0, 20, 20, 0, 0, false, 100, 0, 0, 20, 0, 0},
      {"just off the left", -20, 0, 20, 20, 0, 0, false, 0, 0, 0, 20, 20, 0},
      {"no width", 0, 0, 0, 20, 0, 0, false, 0, 0, 0, 20, 0, 0},
      {"negative height", 0, 0, 20, -1, 0, 0, false, 0, 0, 20, -1, 0, 0},
  };
  const Image dst = solid(100, 100, 0), src = solid(20, 20, 0);
  for (const Case& c : cases) {
    int dx = c.dx, dy = c.dy, w = c.w, h = c.h, sx = c.sx, sy = c.sy;
    EXPECT_EQ(clip_blit(dst, src, dx, dy, w, h, sx, sy), c.result) << c.what;
    // The clipped values are compared only when something remains to draw.
    if (c.result) {
      EXPECT_EQ((std::vector<int>{dx, dy, w, h, sx, sy}), (std::vector<int>{c.cdx, c.cdy, c.cw, c.ch, c.csx, c.csy}))
          << c.what;
    }
  }
}

// Every mix of extreme values must either return false or give a rectangle wholly inside both 10 x
// 10 images, so no sum may wrap around.
TEST_F(Blit, ClipBlitSurvivesExtremePositions) {
  const Image dst = solid(10, 10, 0), src = solid(10, 10, 0);
  const int extremes[] = {INT_MIN, INT_MIN + 1, -1, INT_MAX - 1, INT_MAX};
  for (int a : extremes) {
    for (int b : extremes) {
      int dx = a, dy = b, w = b, h = a, sx = b, sy = a;
      const bool inside = clip_blit(dst, src, dx, dy, w, h, sx, sy);
      if (inside) {
        EXPECT_TRUE(dx >= 0 && w > 0 && dx + w <= 10 && sx >= 0 && sx + w <= 10) << a << " " << b;
        EXPECT_TRUE(dy >= 0 && h > 0 && dy + h <= 10 && sy >= 0 && sy + h <= 10) << a << " " << b;
      }
      int x = a, y = b, fw = b, fh = a;
      if (clip_fill(dst, x, y, fw, fh)) {
        EXPECT_TRUE(x >= 0 && x + fw <= 10 && y >= 0 && y + fh <= 10) << a << " " << b;
      }
    }
  }
}

TEST_F(Blit, ClipFill) {
  struct Case {
    int x, y, w, h;
    bool result;
    int cx, cy, cw, ch;
  };
  const Case cases[] = {
      {1, 2, 3, 4, true, 1, 2, 3, 4},      {-2, -3, 5, 5, true, 0, 0, 3, 2},
      {8, 9, 5, 5, true, 8, 9, 2, 1},      {-5, 0, 5, 5, false, 0, 0, 0, 5},
      {10, 0, 5, 5, false, 10, 0, 0, 5},   {0, 0, 0, 5, false, 0, 0, 0, 5},
  };
  const Image img = solid(10, 10, 0);
  for (const Case& c : cases) {
    int x = c.x, y = c.y, w = c.w, h = c.h;
    EXPECT_EQ(clip_fill(img, x, y, w, h), c.result) << c.x << "," << c.y;
    if (c.result) {
      EXPECT_EQ((std::vector<int>{x, y, w, h}), (std::vector<int>{c.cx, c.cy, c.cw, c.ch}));
    }
  }
}

TEST_F(Blit, ClippedBlitDrawsTheLowerRightPartOfTheSource) {
  // Each source pixel holds its x in the low byte and its y in the next byte, so any misplaced
  // pixel shows.
  const Image src = make(20, 20, [](int x, int y) { return 0xFF000000u | y << 8 | x; });
  Image dst = solid(100, 100, 0x11111111);
  // Drawn at -10, -5, the destination's corner gets source pixel (10, 5). Only the 10 x 15 corner
  // changes.
  blt_image(dst, -10, -5, src);
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 100; ++x) {
      const uint32_t expected = x < 10 && y < 15 ? at(src, x + 10, y + 5) : 0x11111111;
      ASSERT_EQ(at(dst, x, y), expected) << x << "," << y;
    }
  }
}

TEST_F(Blit, RectangleRowsStepByEachImagesWidth) {
  // The source is 7 wide and the destination 4, so stepping rows by the wrong image's width would
  // shift them. Destination (x, y) gets source (x + 3, y - 1).
  const Image src = make(7, 5, [](int x, int y) { return 0xFF000000u | y << 8 | x; });
  Image dst = solid(4, 6, 0);
  blt_rect(dst, 1, 2, 2, 3, src, 4, 1);
  const Image expected = make(4, 6, [&](int x, int y) {
    return x >= 1 && x < 3 && y >= 2 && y < 5 ? at(src, x + 3, y - 1) : 0u;
  });
  EXPECT_EQ(pixels(dst), pixels(expected));
}

TEST_F(Blit, PairingFollowsThePixelIndexInTheStore) {
  // A 5 x 2 destination: row 0 starts at index 0, row 1 at the odd index 5.
  // An opaque pixel paired with a half-transparent one is mixed (200 over 100
  // at weight 255 gives 199); alone it is copied.
  const Image src = make(5, 2, [](int x, int) { return x % 2 ? 0x80C8C8C8u : 0xFFC8C8C8u; });
  Image dst = solid(5, 2, 0xFF646464);
  draw_image(dst, 0, 0, src);
  // Pixel 0 pairs with the half-transparent pixel 1, so it is mixed.
  EXPECT_EQ(at(dst, 0, 0), 0xFFC7C7C7u);
  // Index 5 pairs with index 4, the opaque pixel (4, 0), so both are copied unchanged.
  EXPECT_EQ(at(dst, 0, 1), 0xFFC8C8C8u);
  EXPECT_EQ(at(dst, 4, 0), 0xFFC8C8C8u);
}

TEST_F(Blit, SpritesChooseTheirKernelAndAddTheirOffset) {
  // Half-transparent white over half-transparent black: copied, mixed as
  // opaque (every byte at 128) or laid over alpha (weight 170, alpha 192).
  const uint32_t copied = 0x80FFFFFF, drawn = 0x807F7F7F, layered = 0xC0A9A9A9, under = 0x80000000;
  Sprite sprite;
  static_cast<Image&>(sprite) = solid(1, 1, 0x80FFFFFF);
  // The sprite's offset of 2, 1 plus the position 1, 1 puts its pixel at (3, 2), the index 2 * 4 +
  // 3 set in expected.
  sprite.x = 2, sprite.y = 1;
  struct Case {
    const char* what;
    std::function<void(Sprite& dst)> draw;
    uint32_t expected;
  };
  const Case cases[] = {
      {"no source alpha", [&](Sprite& d) { draw_sprite(d, true, 1, 1, sprite, false, 255); }, copied},
      {"onto alpha", [&](Sprite& d) { draw_sprite(d, true, 1, 1, sprite, true, 255); }, layered},
      {"onto opaque", [&](Sprite& d) { draw_sprite(d, false, 1, 1, sprite, true, 255); }, drawn},
      {"blit_sprite without alpha", [&](Sprite& d) { blit_sprite(d, 1, 1, sprite); }, copied},
      {"blit_sprite", [&](Sprite& d) { Sprite s = sprite; s.alpha = true; blit_sprite(d, 1, 1, s); }, drawn},
      {"blit_sprite_opacity",
       [&](Sprite& d) { Sprite s = sprite; s.alpha = true; blit_sprite_opacity(d, 1, 1, s, 255); }, drawn},
      {"on a sprite with alpha",
       [&](Sprite& d) { Sprite s = sprite; s.alpha = true; d.alpha = true; blit_sprite_on_sprite(d, 1, 1, s, 255); },
       layered},
      {"on a sprite without alpha",
       [&](Sprite& d) { Sprite s = sprite; s.alpha = true; blit_sprite_on_sprite(d, 1, 1, s, 255); }, drawn},
      {"at opacity 0", [&](Sprite& d) { draw_sprite(d, false, 1, 1, sprite, false, 0); }, under},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh 4 x 3 destination, so no case sees another's result.
    Sprite dst;
    static_cast<Image&>(dst) = solid(4, 3, under);
    c.draw(dst);
    Image expected = solid(4, 3, under);
    reinterpret_cast<uint32_t*>(expected.Data())[2 * 4 + 3] = c.expected;
    EXPECT_EQ(pixels(dst), pixels(expected)) << c.what;
  }
}

// A stack drawn in one pass gives the pixels of clearing and then drawing its
// layers one by one, also where opaque layers and the opaque spans of alpha
// layers hide parts of the layers below: an alpha layer partly hidden must
// still pair its pixels from its row start, and an opaque pixel paired with
// one that is not hides nothing.
TEST_F(Blit, SpriteStacksMatchDrawingLayerByLayer) {
  // A fixed seed makes every round reproducible.
  std::mt19937 random(36);
  const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  // Runs of opaque, transparent and in-between alpha, so pairs of every kind
  // meet the edges of what hides them.
  const auto picture = [&](int w, int h) {
    Sprite s;
    static_cast<Image&>(s) = make(w, h, [&](int, int) { return uint32_t(random()) & 0x00FFFFFF; });
    auto* p = reinterpret_cast<uint32_t*>(s.Data());
    for (int i = 0; i < w * h;) {
      // Kind 0 gives transparent runs of up to 9 pixels, kind 1 opaque runs of up to 40, and kind
      // 2 runs of up to 9 with a fresh alpha from 1 to 254 per pixel.
      const int kind = pick(0, 2), length = pick(1, kind == 1 ? 40 : 9);
      for (int end = std::min(w * h, i + length); i < end; ++i)
        p[i] |= uint32_t(kind == 0 ? 0 : kind == 1 ? 255 : pick(1, 254)) << 24;
    }
    // About two in three sprites are drawn with alpha.
    s.alpha = pick(0, 2) != 0;
    s.x = pick(-3, 3), s.y = pick(-3, 3);
    return s;
  };
  for (int round = 0; round < 1000; ++round) {
    // An odd width moves the address parity from row to row.
    const int width = pick(0, 1) ? 61 : 64, height = 23;
    std::vector<Sprite> sprites;
    std::vector<AlphaSpans> spans;
    std::vector<SpriteBlit> stack;
    const int layers = pick(1, 6);
    for (int i = 0; i < layers; ++i) sprites.push_back(picture(pick(1, 70), pick(1, 30)));
    // Every tenth round adds an empty Sprite.
    if (round % 10 == 0) sprites.push_back(Sprite());  // empty: draws nothing
    // Most rounds say where the alpha layers are opaque, so they hide too.
    for (const Sprite& s : sprites) spans.emplace_back(s);
    for (size_t i = 0; i < sprites.size(); ++i)
      stack.push_back({&sprites[i], pick(-20, width), pick(-10, height), round % 4 ? &spans[i] : nullptr});
    const bool clear = pick(0, 1);
    // Random starting pixels show anything left over when the stack does not clear.
    Image expected = make(width, height, [&](int, int) { return uint32_t(random()); });
    Image dst;
    // dst copies the unchanged start before expected is cleared, so both begin alike.
    dst.Copy(expected);
    if (clear) expected.Clear();
    // The reference draws each layer with blit_sprite, in stack order.
    for (const SpriteBlit& b : stack) blit_sprite(expected, b.x, b.y, *b.sprite);
    blit_sprites(dst, stack.data(), int(stack.size()), clear);
    ASSERT_EQ(pixels(dst), pixels(expected)) << "round " << round;
  }
}

// What a stack draws on each row is kept for the next call with the same
// stack; each change below makes the next call draw other pixels, and it
// must not reuse what it kept. The actor's picture is repainted in place,
// its spans worked out again into the same object at the same address.
TEST_F(Blit, AStackDrawnAgainAfterAChangeDrawsTheChange) {
  // Everything one stack needs: its three sprites, the spans of the two alpha layers, the blits
  // and the target's size.
  struct Stack {
    Sprite back, actor, top;
    AlphaSpans actor_spans, top_spans;
    std::vector<SpriteBlit> blits;
    bool clear = true;
    int width = 40, height = 12;
  };
  const auto actor_pixel = [](int x, int) {
    // Alpha is 0 below x 3 and above 16, 128 at 3-4 and 15-16, and 255 from 5 to 14, an opaque
    // centre with soft edges.
    const uint32_t a = x < 3 || x > 16 ? 0 : x < 5 || x > 14 ? 128 : 255;
    return a << 24 | 0x00408020u;
  };
  const auto make_stack = [&] {
    Stack s;
    static_cast<Image&>(s.back) = make(30, 12, [](int x, int y) { return 0xFF000000u | uint32_t(x * 7 + y * 131); });
    static_cast<Image&>(s.actor) = make(20, 8, actor_pixel);
    static_cast<Image&>(s.top) = make(10, 6, [](int x, int y) { return uint32_t((x + y) * 25) << 24 | 0x00C0C0C0u; });
    s.actor.alpha = s.top.alpha = true;
    s.actor_spans = AlphaSpans(s.actor);
    s.top_spans = AlphaSpans(s.top);
    return s;
  };
  const auto place = [](Stack& s) {
    // The back layer gets no spans, while the actor and top layers point at theirs.
    s.blits = {{&s.back, 5, 0}, {&s.actor, 8, 2, &s.actor_spans}, {&s.top, 13, 3, &s.top_spans}};
  };
  struct Case {
    const char* what;
    std::function<void(Stack&)> change;
  };
  const Case cases[] = {
      {"nothing", [](Stack&) {}},
      {"the actor moved", [](Stack& s) { s.blits[1].x -= 6; }},
      {"the actor repainted transparent in the middle",
       [](Stack& s) {
         auto* p = reinterpret_cast<uint32_t*>(s.actor.Data());
         for (int i = 0; i < s.actor.Width() * s.actor.Height(); ++i) p[i] &= 0x00FFFFFF;
         s.actor_spans = AlphaSpans(s.actor);
       }},
      {"no clearing", [](Stack& s) { s.clear = false; }},
      {"the top layer left out", [](Stack& s) { s.blits.pop_back(); }},
      {"a taller target", [](Stack& s) { s.height = 20; }},
      {"a narrower target, odd in width", [](Stack& s) { s.width = 33; }},
  };
  for (const Case& c : cases) {
    Stack first = make_stack();
    place(first);
    Image scratch = solid(first.width, first.height, 0);
    // This first call draws the unchanged stack, leaving the state it keeps for the next call with
    // the same stack.
    blit_sprites(scratch, first.blits.data(), int(first.blits.size()), first.clear);
    c.change(first);
    // The starting pixels vary per pixel, so any pixel drawn from stale kept state differs from
    // the reference.
    Image expected = make(first.width, first.height, [](int x, int y) { return uint32_t(x * 2654435761u + y); });
    Image dst;
    dst.Copy(expected);
    if (first.clear) expected.Clear();
    for (const SpriteBlit& b : first.blits) blit_sprite(expected, b.x, b.y, *b.sprite);
    // This second call draws the changed stack and must match the layer-by-layer reference.
    blit_sprites(dst, first.blits.data(), int(first.blits.size()), first.clear);
    EXPECT_EQ(pixels(dst), pixels(expected)) << c.what;
  }
}
TEST_F(Blit, EmptyOrNonDepth4ImagesDrawNothing) {
  Image empty, coverage;
  // A depth-1 image that no drawing call may use, as either source or destination.
  coverage.Create(1, 8, 8);
  const Image good = solid(8, 8, 0xFFFFFFFF);
  Sprite sprite;
  static_cast<Image&>(sprite) = good;
  sprite.alpha = true;
  const std::function<void(Image& dst, const Image& src)> calls[] = {
      [](Image& d, const Image& s) { blt_rect(d, 0, 0, 8, 8, s, 0, 0); },
      [](Image& d, const Image& s) { blt_rect_opacity(d, 0, 0, 8, 8, s, 0, 0, 100); },
      [](Image& d, const Image& s) { draw_rect(d, 0, 0, 8, 8, s, 0, 0); },
      [](Image& d, const Image& s) { draw_rect_opacity(d, 0, 0, 8, 8, s, 0, 0, 100); },
      [](Image& d, const Image& s) { layer_rect_opacity(d, 0, 0, 8, 8, s, 0, 0, 100); },
      [](Image& d, const Image& s) { blt_image(d, 0, 0, s); },
      [](Image& d, const Image& s) { draw_image(d, 0, 0, s); },
      [](Image& d, const Image& s) { blt_image_opacity(d, 0, 0, s, 100); },
      [](Image& d, const Image& s) { draw_image_opacity(d, 0, 0, s, 100); },
      [](Image& d, const Image& s) { layer_image_opacity(d, 0, 0, s, 100); },
      [](Image& d, const Image& s) { draw_part(d, 0, 0, 8, 8, s, 100); },
  };
  for (size_t i = 0; i < std::size(calls); ++i) {
    // With an empty or depth-1 source, every call leaves the destination's pixels as they were.
    for (const Image* src : {&empty, &coverage}) {
      Image dst = solid(8, 8, 0x12345678);
      calls[i](dst, *src);
      EXPECT_EQ(pixels(dst), pixels(solid(8, 8, 0x12345678))) << "call " << i;
    }
    // With such a destination, the call must leave every byte of it untouched.
    for (Image* dst : {&empty, &coverage}) {
      const std::vector<uint8_t> before(dst->Data(), dst->Data() + dst->Size());
      calls[i](*dst, good);
      EXPECT_EQ(std::vector<uint8_t>(dst->Data(), dst->Data() + dst->Size()), before) << "call " << i;
    }
  }
  // The sprite blit, the three fills and the colour filter must also leave such images unchanged.
  for (Image* img : {&empty, &coverage}) {
    const std::vector<uint8_t> before(img->Data(), img->Data() + img->Size());
    blit_sprite(*img, 0, 0, sprite);
    fill_image(*img, 0xFFFFFFFF);
    fill_image_opacity(*img, 0xFFFFFFFF, 100);
    fill_rect_opacity(*img, 0, 0, 8, 8, 0xFFFFFFFF, 100);
    apply_color_filter(*img, 0x00101010, 0);
    EXPECT_EQ(std::vector<uint8_t>(img->Data(), img->Data() + img->Size()), before);
  }
}

TEST_F(Blit, FillsAndFilter) {
  Image img = solid(6, 4, 0x00000000);
  // fill_image writes the given value, alpha included, to every pixel.
  fill_image(img, 0x80402010);
  EXPECT_EQ(pixels(img), pixels(solid(6, 4, 0x80402010)));

  img = solid(6, 4, 0x00000000);
  fill_image_opacity(img, 0x00FF0000, 128);
  EXPECT_EQ(pixels(img), pixels(solid(6, 4, 0x81800000)));

  img = solid(6, 4, 0x00000000);
  // At opacity 256 the fill is fully applied. It is clipped to columns 4-5 and rows 0-1.
  fill_rect_opacity(img, 4, -1, 5, 3, 0xFFFFFFFF, 256);
  EXPECT_EQ(pixels(img), pixels(make(6, 4, [](int x, int y) { return x >= 4 && y < 2 ? 0xFFFFFFFFu : 0u; })));

  img = solid(6, 4, 0x80F01030);
  // The second value is taken off each channel and the first added. Blue 0x30 + 0x33 gives 0x63.
  apply_color_filter(img, 0x000033, 0);
  EXPECT_EQ(pixels(img), pixels(solid(6, 4, 0x80F01063)));
  // Red 0xF0 + 0x10 stops at 0xFF and blue 0x63 - 0x63 gives 0, while alpha 0x80 is left alone.
  apply_color_filter(img, 0x00100000, 0x00000063);
  EXPECT_EQ(pixels(img), pixels(solid(6, 4, 0x80FF1000)));
}

}  // namespace
