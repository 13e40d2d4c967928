// Line layout with a font of fixed metrics: every full-width character is
// 10 pixels wide, every single-byte one 5; cells 20 high with ascent 16.
#include "text/glyph_composer.h"

#include <gtest/gtest.h>

#include <functional>

#include "foundation/codepage.h"
#include "tests/support/fake_font.h"
#include "text/line_breaking.h"

namespace {

using test::FakeFontEngine;

struct Fixture {
  FakeFontEngine engine;
  test::ScopedFontEngine installed{&engine};
  GlyphComposer composer;

  Fixture() {
    engine.metrics = {20, 16};
    engine.fallback = FakeFontEngine::block(16, 16, 8, 96, 80);  // 2 x 2 coverage, advance 10
    for (int code = 0x20; code < 0x7F; ++code) engine.outlines[code] = FakeFontEngine::block(8, 8, 0, 64, 40);
    engine.outlines[' '] = FakeFontEngine::blank(40);
  }

  // The laid-out glyphs' characters, one string per line (by line top).
  std::vector<std::string> lines(const std::string& text) {
    composer.FlushLine(false, false);
    std::string chars;
    for (char16_t code : char_codes(text)) {
      if (code == 10 || (composer.break_char && code == composer.break_char)) continue;
      if (code > 0xFF) chars += static_cast<char>(code >> 8);
      chars += static_cast<char>(code & 0xFF);
    }
    std::vector<std::string> out;
    size_t pos = 0;
    int32_t top = INT32_MIN;
    for (const Glyph& g : composer.glyphs) {
      size_t size = is_lead_byte(static_cast<uint8_t>(chars[pos])) ? 2 : 1;
      if (g.y != top) out.emplace_back(), top = g.y;
      out.back() += chars.substr(pos, size);
      pos += size;
    }
    return out;
  }
};

TEST(LineBreaking, TheFourSets) {
  struct Case {
    const char* chars;
    bool (*test)(int32_t);
  } cases[] = {
      {"、。，．", is_hanging_char},
      {"（〔［｛〈《「『【‘“", is_line_end_forbidden},
      {"）〕］｝〉》」』】’”ゝゞヽヾ々？！：；♪", is_line_start_forbidden},
      {"…‥―", is_inseparable_char},
  };
  size_t members = 0;
  for (const Case& c : cases)
    for (char16_t code : char_codes(c.chars)) {
      ++members;
      for (const Case& other : cases) EXPECT_EQ(other.test(code), &other == &c) << std::hex << int(code);
    }
  EXPECT_EQ(members, 4u + 11u + 21u + 3u);
  for (int single = 0; single < 256; ++single)
    for (const Case& c : cases) EXPECT_FALSE(c.test(single)) << single;
  EXPECT_FALSE(is_line_start_forbidden(0x8145 /* ・ */));
}

TEST(Composer, LineBreakingCases) {
  struct Case {
    const char* name;
    const char* text;
    int32_t width;
    int32_t break_char;
    std::vector<std::string> lines;
  } cases[] = {
      {"wrap at the width", "あいうえおかき", 40, 0, {"あいうえ", "おかき"}},
      {"exactly full stays", "あいうえ", 40, 0, {"あいうえ"}},
      {"a full stop hangs", "あいうえ。お", 40, 0, {"あいうえ。", "お"}},
      {"two hanging marks", "あいうえ。、お", 40, 0, {"あいうえ。、", "お"}},
      {"an opening bracket is carried", "あいう「え", 40, 0, {"あいう", "「え"}},
      {"a closing bracket takes its neighbour", "あいうえ」", 40, 0, {"あいう", "え」"}},
      {"a question mark takes its neighbour", "あいうえ？", 40, 0, {"あいう", "え？"}},
      {"an ellipsis pair stays together", "あいう……", 40, 0, {"あいう", "……"}},
      {"different inseparables may split", "あいう…‥", 40, 0, {"あいう…", "‥"}},
      {"line feeds", "あい\nう\n\nえ", 0, 0, {"あい", "う", "え"}},
      {"no width: no wrap", "あいうえおかきくけこ", 0, 0, {"あいうえおかきくけこ"}},
      {"a break character", "あ/い/う", 0, '/', {"あ", "い", "う"}},
      {"half width", "abcdefghij", 40, 0, {"abcdefgh", "ij"}},
      {"a wide glyph on an empty line stays", "あい", 5, 0, {"あ", "い"}},
      {"a lone opening bracket is not carried", "「あ", 10, 0, {"「", "あ"}},
      {"a carriage return is a character", "あ\rい", 0, 0, {"あ\rい"}},
      {"Latin breaks at a space", "ab cd ef", 25, 0, {"ab cd ", "ef"}},
      {"a word that does not fit goes whole", "ab cde", 25, 0, {"ab ", "cde"}},
      {"a space past the width hangs", "abcde fg", 25, 0, {"abcde ", "fg"}},
      {"a word after Japanese goes whole", "あいabc", 30, 0, {"あい", "abc"}},
      {"a closing bracket takes its whole word", "ab cd」", 30, 0, {"ab ", "cd」"}},
      {"Japanese after a word breaks anywhere", "abあいう", 30, 0, {"abあい", "う"}},
      // A word moved to the next line takes the opening marks before it.
      {"a word takes its opening bracket", "あ「abcd", 30, 0, {"あ", "「abcd"}},
      {"a word takes its opening quote", "彼は“Hello world”と言った。", 40, 0,
       {"彼は", "“Hello ", "world”", "と言った。"}},
      {"a bracket opened before a phrase", "これは（abc def）です。", 40, 0,
       {"これは", "（abc ", "def）で", "す。"}},
      {"two marks go with the word", "あい「“abc", 45, 0, {"あい", "「“abc"}},
      {"a mark and a word filling the line split the word", "“Hello", 20, 0, {"“He", "llo"}},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.composer.line_width = c.width;
    f.composer.break_char = c.break_char;
    f.composer.Add(c.text);
    EXPECT_EQ(f.lines(c.text), c.lines) << c.name;
  }
}

TEST(Composer, JustificationSpreadsTheSlackOverTheGaps) {
  Fixture f;
  f.composer.line_width = 40;
  f.composer.Add("あいうえ」");  // "え" goes along: three glyphs, slack 10
  f.composer.FlushLine(false, false);
  ASSERT_EQ(f.composer.glyphs.size(), 5u);
  std::vector<int32_t> xs;
  for (const Glyph& g : f.composer.glyphs) xs.push_back(g.x);
  EXPECT_EQ(xs, (std::vector<int32_t>{0, 15, 30, 0, 10}));
  // A line ended by a line feed keeps its places.
  Fixture g;
  g.composer.line_width = 40;
  g.composer.Add("あ\nい");
  g.composer.FlushLine(false, false);
  EXPECT_EQ(g.composer.glyphs[0].x, 0);
}

// Latin lines widen their spaces instead, and a space at the end hangs.
TEST(Composer, JustifiedLatinWidensItsSpaces) {
  Fixture f;
  f.composer.line_width = 40;
  f.composer.Add("ab cd efgh");
  f.composer.FlushLine(false, false);
  ASSERT_EQ(f.composer.glyphs.size(), 10u);
  std::vector<int32_t> xs;
  for (const Glyph& g : f.composer.glyphs) xs.push_back(g.x);
  EXPECT_EQ(xs, (std::vector<int32_t>{0, 5, 10, 30, 35, 40, 0, 5, 10, 15}));
}

// A line of one word broken at its trailing space keeps its letters
// together: there are no spaces between words to widen.
TEST(Composer, AWordAloneOnItsLineIsNotSpread) {
  for (const char* text : {"Hello world", "“Hello world"}) {
    Fixture f;
    f.composer.line_width = 40;
    f.composer.Add(text);
    f.composer.FlushLine(false, false);
    std::vector<int32_t> xs;
    for (const Glyph& g : f.composer.glyphs) xs.push_back(g.x);
    const int32_t mark = text[0] == 'H' ? 0 : 10;
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(xs[i + (mark ? 1 : 0)], mark + 5 * int32_t(i)) << text << " " << i;
  }
}

// Mixed Japanese and Latin at every width from three full-width characters
// up: no wrapped line ends with an opening mark.
TEST(Composer, NoWrappedLineEndsWithAnOpeningMark) {
  const char* texts[] = {
      "彼は“Hello world”と言った。", "これは（abc def）です。", "あ「abcd efg」と「hij」",
      "『Tavi engine』の【beta】版", "「“quoted” words」 and 《more》text", "abc「def」ghi（jk lm）no",
  };
  int layouts = 0;
  for (const char* text : texts)
    for (int32_t width = 30; width <= 120; width += 5) {
      Fixture f;
      f.composer.line_width = width;
      f.composer.Add(text);
      const std::vector<std::string> lines = f.lines(text);
      ++layouts;
      for (size_t i = 0; i + 1 < lines.size(); ++i) {
        const std::u16string codes = char_codes(lines[i].c_str());
        EXPECT_FALSE(is_line_end_forbidden(codes.back())) << text << " at " << width << ": line " << i << " \"" << lines[i] << "\"";
      }
    }
  EXPECT_EQ(layouts, 6 * 19);
}

// Text added after its line was handed out starts the next line when it
// does not fit, rather than running past the width.
TEST(Composer, TextContinuedAfterGetSpritesWrapsToo) {
  Fixture f;
  f.composer.line_width = 25;
  f.composer.Add("abcde");
  std::vector<Sprite> sprites;
  f.composer.GetSprites(sprites);
  f.composer.Add("f");
  EXPECT_EQ(f.lines("abcdef"), (std::vector<std::string>{"abcde", "f"}));
  EXPECT_EQ(f.composer.glyphs.back().x, 0);
}

TEST(Composer, LinesShareABaselineAndStepByHeightPlusSpan) {
  Fixture f;
  f.composer.line_span = 4;
  f.composer.Add("A\nB");
  EXPECT_EQ(f.composer.line_height, 24);
  EXPECT_EQ(f.composer.pen_y, 24);
  std::vector<Sprite> sprites;
  f.composer.GetSprites(sprites);
  ASSERT_EQ(sprites.size(), 2u);  // none for the line feed
  EXPECT_EQ(f.composer.glyphs[0].y, 16);
  EXPECT_EQ(f.composer.glyphs[1].x, 0);
  EXPECT_EQ(f.composer.glyphs[1].y, 24 + 16);
  EXPECT_EQ(sprites[1].x, 0);
  EXPECT_EQ(sprites[1].y, 24 + 16 - 8);
  EXPECT_EQ(f.composer.pen_x, 5);  // GetSprites does not move the pen on
  EXPECT_EQ(f.composer.pen_y, 24);
}

TEST(Composer, MixedHeightsTakeTheTallestAndVerticalCentresEachGlyph) {
  for (bool vertical : {false, true}) {
    Fixture f;
    f.composer.vertical = vertical;
    f.composer.Add("あ");
    f.engine.metrics = {30, 24};
    f.composer.Add("い");
    f.composer.FlushLine(false, false);
    EXPECT_EQ(f.composer.line_height, 30);
    const std::vector<Glyph>& g = f.composer.glyphs;
    if (!vertical) {
      EXPECT_EQ(g[0].y, 24);
      EXPECT_EQ(g[1].y, 24);
    } else {
      EXPECT_EQ(g[0].y, 16 + (30 - 20) / 2);
      EXPECT_EQ(g[1].y, 24);
    }
  }
}

TEST(Composer, VerticalSpritesRunDownTheColumnWithLinesToTheLeft) {
  Fixture f;
  f.composer.vertical = true;
  f.composer.Add("あい\nう");
  std::vector<Sprite> s;
  f.composer.GetSprites(s);
  ASSERT_EQ(s.size(), 3u);
  // origin (1, 12): x = 1 - (top + 16), y = pen along the column - 12.
  EXPECT_EQ(s[0].x, 1 - 16);
  EXPECT_EQ(s[0].y, 0 - 12);
  EXPECT_EQ(s[1].x, 1 - 16);
  EXPECT_EQ(s[1].y, 10 - 12);
  EXPECT_EQ(s[2].x, 1 - (20 + 16));
  EXPECT_EQ(s[2].y, 0 - 12);
}

TEST(Composer, SpritesAndEdgesOfTheLaidOutGlyphs) {
  Fixture f;
  f.composer.color = 0x123456;
  f.composer.Add("あ い");
  std::vector<Sprite> sprites, edges;
  f.composer.GetSprites(sprites);
  f.composer.GetSprites(sprites);  // the glyphs stay: the same again
  ASSERT_EQ(sprites.size(), 6u);
  EXPECT_EQ(sprites[1].Depth(), 0);  // the space: empty, but there
  EXPECT_EQ(sprites[3].x, sprites[0].x);
  EXPECT_EQ(*reinterpret_cast<const uint32_t*>(sprites[0].Data()), 0xFF123456u);
  f.composer.GetEdgeSprites(edges, 0xABCDEF);
  ASSERT_EQ(edges.size(), 3u);
  EXPECT_EQ(edges[0].Width(), sprites[0].Width() + 2);
  EXPECT_EQ(edges[0].Height(), sprites[0].Height() + 2);
  EXPECT_EQ(edges[0].x, sprites[0].x - 1);
  EXPECT_EQ(edges[0].y, sprites[0].y - 1);
  EXPECT_EQ(*reinterpret_cast<const uint32_t*>(edges[0].Data()), 0x00ABCDEFu);  // a corner
  EXPECT_TRUE(edges[0].alpha);
}

TEST(Composer, ClearKeepsThePenAndResetReturnsIt) {
  Fixture f;
  f.composer.Add("あい\nう");
  f.composer.Clear();
  EXPECT_TRUE(f.composer.glyphs.empty());
  EXPECT_TRUE(f.composer.line.empty());
  EXPECT_EQ(f.composer.pen_x, 10);
  EXPECT_EQ(f.composer.pen_y, 20);
  f.composer.Reset();
  EXPECT_EQ(f.composer.pen_x, 0);
  EXPECT_EQ(f.composer.pen_y, 0);
  EXPECT_EQ(f.composer.line_height, 20);
}

}  // namespace

namespace {

// A character seen before under the same font description and bold is not
// rendered again: its glyph shares the kept pixels; any change of the
// description renders anew, and the kept glyphs are bounded.
TEST(Composer, RepeatedCharactersAreRenderedOnceAndShareTheirPixels) {
  Fixture f;
  f.composer.Add("あいあ");
  f.composer.color = 0x123456;
  f.composer.Add(" あ ");
  EXPECT_EQ(f.engine.outlined, 3);  // あ, い and the space
  std::vector<Glyph>& line = f.composer.line;
  ASSERT_EQ(line.size(), 6u);
  EXPECT_EQ(line[0].coverage.Store(), line[2].coverage.Store());
  EXPECT_EQ(line[0].coverage.Store(), line[4].coverage.Store());
  EXPECT_NE(line[0].coverage.Store(), line[1].coverage.Store());
  EXPECT_EQ(line[4].x, 35);  // the pen and the colour are each glyph's own
  EXPECT_EQ(line[4].color, 0x123456u);
  EXPECT_EQ(line[2].color, 0u);
  EXPECT_EQ(line[3].coverage.Depth(), 0);

  struct Change {
    const char* name;
    std::function<void(GlyphComposer&)> apply;
  } changes[] = {
      {"bold", [](GlyphComposer& c) { c.bold = true; }},
      {"size", [](GlyphComposer& c) { c.font.description.height = -30; }},
      {"direction", [](GlyphComposer& c) { c.font.description.escapement = kVerticalEscapement; }},
      {"face", [](GlyphComposer& c) { c.font.SetFace("Other"); }},
      {"weight", [](GlyphComposer& c) { c.font.description.weight = 700; }},
  };
  for (const Change& change : changes) {
    const int before = f.engine.outlined;
    change.apply(f.composer);
    f.composer.Add("ああ");
    EXPECT_EQ(f.engine.outlined, before + 1) << change.name;
    EXPECT_NE(f.composer.line.back().coverage.Store(), line[0].coverage.Store()) << change.name;
  }

  // Past the bound everything kept goes, and memory with it.
  Fixture g;
  std::string many;
  for (int lead = 0x88; many.size() < 2 * (GlyphComposer::kKeptGlyphs + 1); ++lead)
    for (int trail = 0x40; trail <= 0xFC && many.size() < 2 * (GlyphComposer::kKeptGlyphs + 1); ++trail)
      if (trail != 0x7F) many += {static_cast<char>(lead), static_cast<char>(trail)};
  g.composer.Add(many.c_str());
  EXPECT_EQ(g.engine.outlined, static_cast<int>(GlyphComposer::kKeptGlyphs) + 1);
  EXPECT_EQ(g.composer.KeptGlyphs(), 1u);
  g.composer.Add(many.substr(0, 2).c_str());
  EXPECT_EQ(g.engine.outlined, static_cast<int>(GlyphComposer::kKeptGlyphs) + 2);
}

}  // namespace
