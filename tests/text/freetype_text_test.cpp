// Text through the real FreeType engine: exact coverage on the test's font
// of squares, and one golden picture of a Japanese line in the pinned
// Debian font (fonts-ipafont-gothic).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "foundation/file_stream.h"
#include "graphics/blit.h"
#include "graphics/png.h"
#include "platform/freetype/freetype_font.h"
#include "tests/support/fake_font.h"
#include "tests/support/square_font_fixture.h"
#include "tests/support/temp_dir.h"
#include "text/glyph_builder.h"
#include "text/glyph_composer.h"
#include "text/line_breaking.h"

namespace {

std::vector<int> values(const Image& image) {
  return std::vector<int>(image.Data(), image.Data() + image.Width() * image.Height());
}

class RealFont : public test::SquareFontSuite {
protected:
  test::ScopedFontEngine installed{&freetype_font_engine()};
};

TEST_F(RealFont, SquaresGiveExactCoverage) {
  GlyphRasterizer rasterizer;
  rasterizer.font.SetFace("TaviSquares");
  rasterizer.font.description.height = -16;  // one font unit is one pixel of the 8x bitmap
  struct Case {
    int code;
    bool bold;
    int width, height, origin_x, origin_y;
    std::vector<int> coverage;  // empty: all 255
  } cases[] = {
      {'A', false, 8, 8, 0, 8, {}},
      {'C', false, 2, 7, 1, 5, {}},
      {'D', false, 1, 1, 0, 0, {36}},
      {'E', false, 2, 16, 0, 16, {}},
      {'B', false, 8, 8, 0, 7, {}},
      {'B', true, 9, 8, 0, 7, {}},
  };
  for (const Case& c : cases) {
    Glyph glyph;
    rasterizer.bold = c.bold;
    rasterizer.Rasterize(glyph, c.code);
    EXPECT_EQ(glyph.height, 16);
    EXPECT_EQ(glyph.ascent, 14);
    EXPECT_EQ(glyph.advance, c.code == 'E' ? 8 : 16) << char(c.code);
    EXPECT_EQ(glyph.origin_x, c.origin_x) << char(c.code);
    EXPECT_EQ(glyph.origin_y, c.origin_y) << char(c.code);
    ASSERT_EQ(glyph.coverage.Width(), c.width) << char(c.code);
    ASSERT_EQ(glyph.coverage.Height(), c.height) << char(c.code);
    std::vector<int> expected = c.coverage;
    if (expected.empty()) expected.assign(size_t(c.width) * c.height, 255);
    if (c.code == 'B') {
      // 60 x 60: the last column and row hold 4 of 8 pixels, the corner 4 x 4.
      for (int y = 0; y < 8; ++y) {
        expected[y * c.width + 7] = y == 7 ? 64 : 128;
        expected[7 * c.width + y] = y == 7 ? 64 : 128;
      }
      if (c.bold)  // b = 1: each value plus its left neighbour, saturated
        for (int y = 0; y < 8; ++y) {
          expected[y * c.width + 7] = 255;
          expected[y * c.width + 8] = y == 7 ? 64 : 128;
          for (int x = 1; x < 7; ++x) expected[7 * c.width + x] = 255;
          expected[7 * c.width + 7] = 128 + 64;
        }
    }
    EXPECT_EQ(values(glyph.coverage), expected) << char(c.code) << (c.bold ? " bold" : "");
  }
  Glyph space;
  rasterizer.Rasterize(space, ' ');
  EXPECT_EQ(space.coverage.Depth(), 0);
  EXPECT_EQ(space.advance, 8);
}

// Japanese with Latin words in the game's face and size: no wrapped line
// ends with an opening mark, and a line of one word keeps its letters at
// their advances.
TEST_F(RealFont, MixedTextWrapsWithoutAnOpeningMarkAtALinesEnd) {
  const struct {
    const char* text;
    int32_t width;
  } cases[] = {{"彼は“Hello world”と言った。", 100}, {"これは（abc def）です。", 100},
               {"あ「abcd", 60}, {"“Hello world", 60}, {"Hello world", 60}};
  for (const auto& c : cases) {
    GlyphComposer composer;
    composer.font.SetFace("IPAGothic");
    composer.font.description.height = -20;
    composer.line_width = c.width;
    composer.Add(c.text);
    composer.FlushLine(false, false);
    std::vector<std::vector<Glyph>> lines;
    for (const Glyph& glyph : composer.glyphs) {
      if (lines.empty() || lines.back().back().y != glyph.y) lines.emplace_back();
      lines.back().push_back(glyph);
    }
    ASSERT_GE(lines.size(), 2u) << c.text;
    for (size_t n = 0; n + 1 < lines.size(); ++n) {
      const std::vector<Glyph>& line = lines[n];
      EXPECT_FALSE(is_line_end_forbidden(line.back().code)) << c.text << ": line " << n << " ends with an opening mark";
      // One word and its trailing space: nothing to widen.
      size_t spaces = 0;
      for (const Glyph& glyph : line) spaces += glyph.code == ' ';
      if (line.back().code == ' ' && spaces == 1)
        for (size_t i = 0; i + 1 < line.size(); ++i)
          EXPECT_EQ(line[i + 1].x - line[i].x, line[i].advance) << c.text << ": line " << n << " spread at " << i;
    }
  }
}

// Horizontal and vertical, plain and edged, wrapped with the line-breaking rules.
Image japanese_page() {
  const char* text = "「今日は、いい天気ですね……」と彼は言った。明日もきっと晴れるでしょう！";
  Image page;
  page.Create(4, 640, 300);
  fill_image(page, 0xFFD0D0D0);
  GlyphBuilder builder;
  builder.SetSize(-24);
  builder.SetLineWidth(312);
  builder.SetLineSpan(4);
  builder.Draw(page, 8, 8, text);
  builder.Reset();
  builder.SetColor(0xFFFFFF);
  builder.DrawEdged(page, 8, 120, text, 0x000080);
  builder.Reset();
  builder.SetVert(true);
  builder.SetColor(0x600000);
  builder.SetLineWidth(280);
  builder.Draw(page, 632, 10, text);
  builder.Reset();
  builder.SetColor(0xFFFFFF);
  builder.DrawEdged(page, 480, 10, text, 0x000080);
  return page;
}

TEST_F(RealFont, JapaneseLineMatchesItsGoldenPicture) {
  FontMatch match;
  ASSERT_TRUE(match_font(LogFont(), match));
  ASSERT_EQ(match.family, "IPAGothic") << "the picture was made with fonts-ipafont-gothic";
  // Through Debian's alternatives link, which other font packages may turn.
  ASSERT_EQ(std::filesystem::canonical(match.file).filename(), "ipag.ttf") << match.file;
  Image page = japanese_page();

  const std::string golden = TAVI_SOURCE_DIR "/tests/text/golden/japanese_page.png";
  if (std::getenv("TAVI_UPDATE_GOLDEN")) {
    file_out out(golden);
    save_image_png(page, out, true);
  }
  Image expected;
  file_in in(golden);
  load_image(expected, in);
  ASSERT_EQ(expected.Width(), page.Width());
  ASSERT_EQ(expected.Height(), page.Height());
  bool same = std::memcmp(expected.Data(), page.Data(), page.Size()) == 0;
  if (!same) {
    const char* tmp = std::getenv("TMPDIR");
    std::string actual = std::string(tmp ? tmp : "/tmp") + "/japanese_page.actual.png";
    file_out out(actual);
    save_image_png(page, out, false);
    ADD_FAILURE() << "differs from " << golden << "; this run's picture: " << actual;
  }
}

}  // namespace
