// Fixed cases of every row kernel, run on every implementation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/blend_tables.h"
#include "graphics/pixel_kernels.h"
#include "tests/graphics/kernel_test_support.h"

namespace {

using test::Row;

class RowKernels : public testing::Test {
protected:
  const std::vector<const PixelKernels*> sets = test::every_kernel_set();
};

std::vector<uint32_t> repeat(uint32_t value, int count) { return std::vector<uint32_t>(count, value); }

// 'L' marks a pixel handled alone, 'P' one handled in a pair.
struct Layout {
  bool odd;
  std::string pixels;
};

TEST_F(RowKernels, DrawMixesEveryByteWithTheSourceAlpha) {
  for (const PixelKernels* k : sets) {
    SCOPED_TRACE(k->name);
    for (int count : {1, 6, 9}) {
      Row dst(repeat(0xFF000000, count), false);
      Row src(repeat(0x80FFFFFF, count), false);
      k->draw_row(dst.data(), src.data(), count);
      EXPECT_EQ(dst.pixels(), repeat(0xBF7F7F7F, count)) << count;
    }
  }
}

TEST_F(RowKernels, DrawPairsOnlyWhileMoreThanFourPixelsRemain) {
  const Layout layouts[] = {
      {false, "L"},        {false, "LL"},        {false, "LLLL"},     {false, "PPLLL"},
      {false, "PPLLLL"},   {false, "PPPPLLL"},   {false, "PPPPLLLL"}, {false, "PPPPPPPPPPLLL"},
      {true, "LLLL"},      {true, "LLLLL"},      {true, "LPPLLL"},    {true, "LPPLLLL"},
      {true, "LPPPPLLL"},  {true, "LPPPPPPPPPPLLLL"},
  };
  // An opaque pixel is copied exactly when alone, but mixed (200 over 100 at
  // weight 255 gives 199) when its partner is not opaque. Alternating opaque
  // and half-transparent pixels show every position once in two passes.
  for (const PixelKernels* k : sets) {
    SCOPED_TRACE(k->name);
    for (const Layout& layout : layouts) {
      const int count = static_cast<int>(layout.pixels.size());
      for (int opaque_parity : {0, 1}) {
        std::vector<uint32_t> src(count);
        for (int i = 0; i < count; ++i) src[i] = i % 2 == opaque_parity ? 0xFFC8C8C8 : 0x80C8C8C8;
        Row dst(repeat(0xFF646464, count), layout.odd);
        Row source(src, false);
        k->draw_row(dst.data(), source.data(), count);
        for (int i = opaque_parity; i < count; i += 2) {
          const uint32_t expected = layout.pixels[i] == 'L' ? 0xFFC8C8C8 : 0xFFC7C7C7;
          EXPECT_EQ(dst.pixels()[i], expected) << layout.pixels << (layout.odd ? " odd" : " even") << " pixel " << i;
        }
        EXPECT_EQ(dst.before(), 0xDEADBEEF);
      }
    }
  }
}

TEST_F(RowKernels, DrawCopiesOpaquePairsAndLeavesTransparentPairs) {
  for (const PixelKernels* k : sets) {
    SCOPED_TRACE(k->name);
    for (bool odd : {false, true}) {
      // The change from opaque to transparent falls between two pairs.
      const int opaque = odd ? 13 : 12;
      std::vector<uint32_t> src;
      for (int i = 0; i < 21; ++i) src.push_back(i < opaque ? 0xFF000000 | (i * 0x10203) : 0x00ABCDEF);
      Row dst(repeat(0x12345678, 21), odd);
      Row source(src, !odd);
      k->draw_row(dst.data(), source.data(), 21);
      std::vector<uint32_t> expected(src.begin(), src.begin() + opaque);
      expected.resize(21, 0x12345678);
      EXPECT_EQ(dst.pixels(), expected) << odd;
    }
  }
}

TEST_F(RowKernels, DrawOpacityCarriesColourIntoTheAlphaOfLonePixelsOnly) {
  const Layout layouts[] = {
      {false, "L"},     {false, "LL"},     {false, "PPL"},       {false, "PPLL"},     {false, "PPPPL"},
      {false, "PPPPLL"}, {false, "PPPPPPPPPPPPL"},
      {true, "LL"},     {true, "LLL"},     {true, "LPPL"},       {true, "LPPLL"},     {true, "LPPPPPPPPLL"},
  };
  // Alpha 1 with white colour bytes at opacity 200: alone the effective alpha
  // is the high word of 0x01FFFFFF * 200, which is 1; paired it is
  // floor(1 * 200 / 256) = 0 and the opaque black destination stays.
  for (const PixelKernels* k : sets) {
    SCOPED_TRACE(k->name);
    for (const Layout& layout : layouts) {
      const int count = static_cast<int>(layout.pixels.size());
      Row dst(repeat(0xFF000000, count), layout.odd);
      Row src(repeat(0x01FFFFFF, count), false);
      k->draw_row_opacity(dst.data(), src.data(), count, 200);
      std::vector<uint32_t> expected;
      for (char c : layout.pixels) expected.push_back(c == 'L' ? 0xFE000000 : 0xFF000000);
      EXPECT_EQ(dst.pixels(), expected) << layout.pixels << (layout.odd ? " odd" : " even");
    }
  }
}

TEST_F(RowKernels, OpacityKernelsAtTheirLimits) {
  struct Case {
    const char* kernel;
    int opacity;
    uint32_t dst, src, expected;
  };
  const Case cases[] = {
      {"blt", 255, 0xFF000000, 0x12345678, 0x12345678},
      {"blt", 256, 0xFF000000, 0x12345678, 0x12345678},
      {"blt", 254, 0xFF000000, 0xFFFFFFFF, 0xFFFDFDFD},
      // The source alpha plays no part; the alpha bytes are mixed too.
      {"blt", 128, 0xFF000000, 0x00FFFFFF, 0x7F7F7F7F},
      {"blt", 0, 0xFF000000, 0xFFFFFFFF, 0xFF000000},
      {"blt", -1, 0xFF000000, 0xFFFFFFFF, 0xFF000000},
      // floor(128 * 128 / 256) = 64 as the alpha: B, G, R 63, A 223.
      {"draw", 128, 0xFF000000, 0x80FFFFFF, 0xDF3F3F3F},
      {"draw", 255, 0xFF000000, 0x80FFFFFF, 0xBF7F7F7F},
      {"draw", 0, 0xFF000000, 0x80FFFFFF, 0xFF000000},
      {"draw", -1, 0xFF000000, 0x80FFFFFF, 0xFF000000},
      // Alpha floor(0xFF0000FF * 128 / 2^32) = 127 over opaque white.
      {"layer", 128, 0xFFFFFFFF, 0xFF0000FF, 0xFF8080FF},
      // Alpha 1 carried from the colour bytes, over a transparent pixel.
      {"layer", 200, 0x00000000, 0x01FFFFFF, 0x01FEFEFE},
      {"layer", 0, 0x00000000, 0xFFFFFFFF, 0x00000000},
      {"layer", -1, 0x00000000, 0xFFFFFFFF, 0x00000000},
  };
  for (const PixelKernels* k : sets) {
    SCOPED_TRACE(k->name);
    for (const Case& c : cases) {
      for (int count : {1, 2, 3, 10}) {
        for (bool odd : {false, true}) {
          Row dst(repeat(c.dst, count), odd);
          Row src(repeat(c.src, count), false);
          const std::string kernel = c.kernel;
          auto* run = kernel == "blt" ? k->blt_row_opacity : kernel == "draw" ? k->draw_row_opacity : k->layer_row_opacity;
          run(dst.data(), src.data(), count, c.opacity);
          EXPECT_EQ(dst.pixels(), repeat(c.expected, count)) << kernel << " at " << c.opacity << ", " << count;
        }
      }
    }
  }
}

TEST_F(RowKernels, LayerPairsFromTheFirstPixelWhateverItsAddress) {
  // A transparent pixel over a transparent one: paired with another such it
  // is left alone; alone its weight is 255 (colour floor((255 * 200 + 100) / 256)
  // = 199) and its alpha 0.
  for (const PixelKernels* k : sets) {
    SCOPED_TRACE(k->name);
    for (int count = 1; count <= 19; ++count) {
      for (bool odd : {false, true}) {
        Row dst(repeat(0x00646464, count), odd);
        Row src(repeat(0x00C8C8C8, count), !odd);
        k->layer_row(dst.data(), src.data(), count);
        std::vector<uint32_t> expected = repeat(0x00646464, count);
        if (count % 2) expected.back() = 0x00C7C7C7;
        EXPECT_EQ(dst.pixels(), expected) << count << (odd ? " odd" : " even");
      }
    }
  }
}

TEST_F(RowKernels, LayerAlphaRulesOfPairedAndLonePixels) {
  struct Case {
    const char* what;
    std::vector<uint32_t> dst, src, expected;
  };
  const Case cases[] = {
      // In a mixed pair the alpha is 255 - floor((255 - sA) * (255 - dA) / 256),
      // so transparent over transparent gets 1.
      {"mixed pair", {0x00646464, 0xFF000000}, {0x00C8C8C8, 0x80FFFFFF}, {0x01C7C7C7, 0xFF7F7F7F}},
      {"opaque pair", {0x00646464, 0x80646464}, {0xFFC8C8C8, 0xFF010203}, {0xFFC8C8C8, 0xFF010203}},
      // Alone, an opaque pixel is mixed at weight 255, not copied.
      {"lone opaque", {0x80646464}, {0xFFC8C8C8}, {0xFFC7C7C7}},
      // Weight [128][128] = 170: 255 * 170 / 256 = 169; alpha [128][128] = 192.
      {"lone half", {0x80000000}, {0x80FFFFFF}, {0xC0A9A9A9}},
      // (255 - 105) * (255 - 85) = 25500: the table divides by 255 (alpha 155),
      // a pair by 256 (alpha 156); weight [105][85] = 172.
      {"lone 105 over 85", {0x55000000}, {0x69FFFFFF}, {0x9BABABAB}},
      {"paired 105 over 85", {0x55000000, 0x55000000}, {0x69FFFFFF, 0x69FFFFFF}, {0x9CABABAB, 0x9CABABAB}},
  };
  for (const PixelKernels* k : sets) {
    SCOPED_TRACE(k->name);
    for (const Case& c : cases) {
      Row dst(c.dst, false);
      Row src(c.src, false);
      k->layer_row(dst.data(), src.data(), src.size());
      EXPECT_EQ(dst.pixels(), c.expected) << c.what;
    }
  }
}

TEST_F(RowKernels, FillOpacity) {
  struct Case {
    uint32_t pixel, colour;
    int opacity;
    uint32_t expected;
  };
  const Case cases[] = {
      // Strength 129: red floor(255 * 129 / 256) = 128, alpha 129.
      {0x00000000, 0x00FF0000, 128, 0x81800000},
      {0x00000000, 0x00FFFFFF, 127, 0x7F7E7E7E},
      // Opacity 255 (strength 256) replaces B, G, R and makes the pixel opaque.
      {0x80ABCDEF, 0x00123456, 255, 0xFF123456},
      {0x00000000, 0x80123456, 255, 0xFF123456},
      // 256 stores the colour value itself, alpha byte included.
      {0xFFABCDEF, 0x12345678, 256, 0x12345678},
      {0xFFABCDEF, 0x12345678, 1000, 0x12345678},
      // The alpha would reach 256: 255 - floor(255 * 100 / 256) + 100.
      {0xFFC8C8C8, 0x00000000, 100, 0xFF7A7A7A},
      {0x80ABCDEF, 0x00123456, 0, 0x80ABCDEF},
      {0x80ABCDEF, 0x00123456, -1, 0x80ABCDEF},
  };
  for (const PixelKernels* k : sets) {
    SCOPED_TRACE(k->name);
    for (const Case& c : cases) {
      for (int count : {1, 5, 17}) {
        Row row(repeat(c.pixel, count), count == 5);
        k->fill_row_opacity(row.data(), c.colour, count, c.opacity);
        EXPECT_EQ(row.pixels(), repeat(c.expected, count)) << std::hex << c.colour << " at " << std::dec << c.opacity;
      }
    }
  }
}

TEST_F(RowKernels, ColorFilterAddsThenSubtractsPerByteWithSaturation) {
  struct Case {
    uint32_t pixel, add, sub, expected;
  };
  const Case cases[] = {
      {0x80102030, 0x000033, 0, 0x80102063},
      {0x801020F0, 0x000033, 0, 0x801020FF},
      {0x80102030, 0, 0x00200000, 0x80002030},
      // Saturated at 255 first, then lowered: 0xF0 + 0x20 - 0x20 is 0xDF.
      {0x000000F0, 0x20, 0x20, 0x000000DF},
      // The top bytes of the pair act on alpha.
      {0x80102030, 0x10000000, 0x01000000, 0x8F102030},
      {0x80102030, 0, 0, 0x80102030},
  };
  for (const PixelKernels* k : sets) {
    SCOPED_TRACE(k->name);
    for (const Case& c : cases) {
      for (int count : {1, 9, 20}) {
        Row row(repeat(c.pixel, count), count == 9);
        k->color_filter_row(row.data(), count, c.add, c.sub);
        EXPECT_EQ(row.pixels(), repeat(c.expected, count)) << std::hex << c.pixel << " " << c.add << " " << c.sub;
      }
    }
  }
}

TEST_F(RowKernels, FillsAndReaderFunctionsWriteExactlyCountPixels) {
  for (const PixelKernels* k : sets) {
    SCOPED_TRACE(k->name);
    for (int count : {1, 3, 16, 37}) {
      for (auto* fill : {k->fill_row, k->fill_pixels}) {
        Row row(repeat(0, count), count == 3);
        fill(row.data(), 0x8899AABB, count);
        EXPECT_EQ(row.pixels(), repeat(0x8899AABB, count));
        EXPECT_EQ(row.before(), 0xDEADBEEF);
      }
      std::vector<uint8_t> rgb(3 * count);
      for (int i = 0; i < 3 * count; ++i) rgb[i] = static_cast<uint8_t>(i + 1);
      Row row(repeat(0, count), false);
      k->expand_rgb24(row.data(), rgb.data(), count);
      std::vector<uint32_t> expected;
      for (uint32_t i = 0; i < uint32_t(count); ++i) expected.push_back(0xFF000000 | (3 * i + 3) << 16 | (3 * i + 2) << 8 | (3 * i + 1));
      EXPECT_EQ(row.pixels(), expected);
    }
  }
}

TEST_F(RowKernels, NonPositiveCountsDoNothing) {
  for (const PixelKernels* k : sets) {
    SCOPED_TRACE(k->name);
    for (int count : {0, -1, -100}) {
      Row dst({0x11111111, 0x22222222});
      Row src({0x80FFFFFF, 0xFFFFFFFF});
      const uint8_t rgb[6] = {1, 2, 3, 4, 5, 6};
      k->blt_row(dst.data(), src.data(), count);
      k->draw_row(dst.data(), src.data(), count);
      k->layer_row(dst.data(), src.data(), count);
      for (int opacity : {100, 255}) {
        k->blt_row_opacity(dst.data(), src.data(), count, opacity);
        k->draw_row_opacity(dst.data(), src.data(), count, opacity);
        k->layer_row_opacity(dst.data(), src.data(), count, opacity);
        k->fill_row_opacity(dst.data(), 0xFFFFFFFF, count, opacity);
      }
      k->fill_row(dst.data(), 0, count);
      k->fill_pixels(dst.data(), 0, count);
      k->color_filter_row(dst.data(), count, 0x10, 0);
      k->expand_rgb24(dst.data(), rgb, count);
      EXPECT_EQ(dst.pixels(), (std::vector<uint32_t>{0x11111111, 0x22222222})) << count;
    }
  }
}

TEST_F(RowKernels, OpaqueCopyMayOverlap) {
  for (const PixelKernels* k : sets) {
    SCOPED_TRACE(k->name);
    Row row({1, 2, 3, 4, 5, 6});
    k->blt_row(row.data() + 1, row.data(), 5);
    EXPECT_EQ(row.pixels(), (std::vector<uint32_t>{1, 1, 2, 3, 4, 5}));
  }
}

}  // namespace
