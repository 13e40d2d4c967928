// CP932 conversions to UTF-16 and UTF-8 and back.
#include "foundation/codepage.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "tests/support/bytes.h"

using test::utf8;

namespace {

TEST(ToWide, ConvertsCp932AndSubstitutesWhatItCannotMap) {
  const struct {
    std::string in;
    std::u16string out;
  } cases[] = {
      {"", u""},
      {"Az", u"Az"},
      {"\x95\x5C\x8E\xA6", u"\u8868\u793A"},   // a 0x5C trail byte
      {"\xB1\x81\x40", u"\uFF71\u3000"},        // half-width katakana, full-width space
      {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
      {"\x85\x40z", u"\u30FBz"},               // an unmapped pair is one unit
      {"\x82\x20", u"\u30FB "},                // a lead byte before no trail byte
      {"a\x82", u"a\u30FB"},                   // a lone lead byte at the end
      {"\x80\xA0\xFD", u"\u30FB\u30FB\u30FB"}, // bytes that start no character
  };
  for (const auto& c : cases) EXPECT_EQ(to_wide(c.in), c.out) << c.in;
}

TEST(ToMultibyte, ConvertsBackAndShowsUnmappableUnitsAsQuestionMarks) {
  const struct {
    std::u16string in;
    std::string out;
  } cases[] = {
      {u"", ""},
      {u"\u8868\u793A\uFF71\u3000A", "\x95\x5C\x8E\xA6\xB1\x81\x40" "A"},
      {std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
      {u"caf\u00E9", "caf?"},
      {u"\U0001F600x", "??x"},  // one per unit of the pair
      {std::u16string(1, u'\xD800') + u"x", "?x"},
  };
  for (const auto& c : cases) EXPECT_EQ(to_multibyte(c.in), c.out);
  for (const std::string text : {"ロードエラー", "「%s」は未定義の識別子", "ｱｲｳ abc 表示"})
    EXPECT_EQ(to_multibyte(to_wide(text)), text);
}

TEST(CharCodes, OneUnsignedCodePerCharacter) {
  const struct {
    std::string in;
    std::u16string out;
  } cases[] = {
      {"A", u"\x0041"},
      {"\x82\xA0", u"\x82A0"},
      {"\xB1", u"\x00B1"},
      {"a\x82", u"a\x8200"},
      {"\x81\x40\x95\x5C", u"\x8140\x955C"},
      {"", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(char_codes(c.in), c.out);
}

TEST(SystemNames, Cp932AndUtf8RoundTrip) {
  const struct {
    std::string cp932, utf8;
  } cases[] = {
      {"abc\\", "abc\\"},
      {"\x95\x5C\x8E\xA6", utf8(u8"表示")},
      {"\x83\x5C\x83\x74\x83\x67", utf8(u8"ソフト")},
      {"\xB1", utf8(u8"ｱ")},
      // Names CP932 cannot hold travel as escaped bytes.
      {"caf\xF1\x83\xF0\xA9", utf8(u8"café")},
      {"\xF1\xBF", "\xFF"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cp932_to_utf8(c.cp932), c.utf8);
    EXPECT_EQ(utf8_to_cp932(c.utf8), c.cp932);
  }
  // A character CP932 maps only one way must not turn into another file's
  // name: the wave dash would come back as the full-width tilde.
  std::string wave = utf8(u8"\u301C");
  EXPECT_EQ(cp932_to_utf8(utf8_to_cp932(wave)), wave);
  EXPECT_NE(utf8_to_cp932(wave), "\x81\x60");
}

// Which texts an editor saved as UTF-8 where CP932 was meant. CP932's
// half-width kana in pairs are valid UTF-8 too (ﾃｽ is C3 BD, ý).
TEST(LooksLikeUtf8, TellsUtf8FromCp932IncludingHalfWidthKana) {
  const struct {
    std::string text;
    bool utf8;
  } cases[] = {
      {"; plain ASCII\n", false},
      {utf8(u8"; 物語\n"), true},
      {"; \x95\x5C\x8E\xA6\n", false},                   // 表示 in CP932
      {"; \xC4\xB7\xD2\xB2\xC3\xBD\n", false},           // ﾄｷﾒｲﾃｽ in CP932: kana pairs only
      {"\xC3\xBD" "01", false},                          // ﾃｽ01
      {"\xC4\xB7\xD2\xB2 \x95\x5C", false},              // kana then kanji: not UTF-8 at all
      {utf8(u8"; café\n"), true},                        // é is C3 A9, a kana pair, inside a word
      {utf8(u8"; à la\n"), true},                        // C3 A0: A0 is no kana
      {utf8(u8"; Привет\n"), true},
      {utf8(u8"; ｱ\n"), true},                           // half-width kana in UTF-8 take three bytes
      {"; \xC3", false},                                 // cut short
      {"\xEF\xBB\xBF" "\xC3\xBD" "01", true},                // a signature decides
      {"\xEF\xBB\xBF; plain\n", false},                   // ASCII all the same
      // Letters of one script standing as words read as UTF-8; kana read
      // that way mix scripts, or stand as one letter beside digits.
      {utf8(u8"Ele é alto.\n"), true},
      {utf8(u8"да, мама дома.\n"), true},
      {utf8(u8"και\n"), true},
      {"\xC3\xBD" "01 \xC3\xBD" "02\n", false},               // ﾃｽ01 ﾃｽ02
      {"\xD0\xB1\n", false},                              // ﾐｱ: one Cyrillic letter
      {"\xCE\xBC \xCF\xB2\n", false},                      // ﾎｼ ﾏｲ: lone Greek letters
      {"\xC4\xB7\xD2\xB7\n", false},                        // ﾄｷﾒｷ: Latin and Cyrillic
      {"\xD0\xB1\xC3\xBD \xD0\xB1\n", false},                // ﾐｱﾃｽ ﾐｱ: mixed
  };
  for (const auto& c : cases) EXPECT_EQ(looks_like_utf8(c.text), c.utf8) << c.text;
}

// What the error log says at exit comes after the thread's own converters
// are gone: it converts all the same.
struct Converted {
  std::u16string wide;
  std::string narrow, utf, cp932;
};

struct ConvertsAtThreadEnd {
  ~ConvertsAtThreadEnd() {
    *out = {to_wide("\x95\x5C\x82\x20"), to_multibyte(u"\u8868x\u00E9"),
            cp932_to_utf8("\x83\x5C\xF1\x83\xF0\xA9"), utf8_to_cp932(utf8(u8"ソ\u00E9"))};
  }
  Converted* out = nullptr;
};

TEST(Conversions, GoOnAfterTheThreadsOwnConvertersClose) {
  Converted seen;
  std::thread([&seen] {
    // Made before the converters, so destroyed after them.
    thread_local ConvertsAtThreadEnd late;
    late.out = &seen;
    EXPECT_EQ(to_wide("a"), u"a");
  }).join();
  EXPECT_EQ(seen.wide, u"\u8868\u30FB ");
  EXPECT_EQ(seen.narrow, "\x95\x5Cx?");
  EXPECT_EQ(seen.utf, utf8(u8"ソ\u00E9"));
  EXPECT_EQ(seen.cp932, "\x83\x5C\xF1\x83\xF0\xA9");
}

}  // namespace
