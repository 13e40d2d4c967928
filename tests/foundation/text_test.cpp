// The string utilities: format, trim, cut and split.
#include "foundation/text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A two-byte character that trim and split_lines must treat as ordinary text.
const std::string kFullWidthSpace = "\x81\x40";
// The delimiter set for the white-space cases. \v and \f are not in it, though trim strips them.
const std::string kWhite = " \t\n\r";

// The output has no fixed length limit, as the 5000-byte argument shows. A %c given 0 ends the
// result at that byte, so "a%cb" yields only "a".
TEST(Strformat, FormatsWholeAndStopsAtAZeroByte) {
  EXPECT_EQ(strformat("%s[%d]", "abc", 12), "abc[12]");
  EXPECT_EQ(strformat("%d (%d%%)", 3, 50), "3 (50%)");
  EXPECT_EQ(strformat("%s", ""), "");
  std::string big(5000, 'x');
  EXPECT_EQ(strformat("<%s>", big.c_str()), "<" + big + ">");
  EXPECT_EQ(strformat("a%cb", 0), "a");
}

// Only space, tab, CR, LF, VT and FF are stripped, and only from the two ends. kFullWidthSpace and
// bytes from 0x80 up are kept.
TEST(Trim, RemovesOnlyTheSixWhiteSpaceBytes) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {" \t\r\n\v\f", ""},
      {" a b ", "a b"},
      {kFullWidthSpace + "a" + kFullWidthSpace, kFullWidthSpace + "a" + kFullWidthSpace},
      {"\t" + kFullWidthSpace + "\r\n", kFullWidthSpace},
      {"\xA0x\xA0", "\xA0x\xA0"},  // no byte from 0x80 up is white space
  };
  for (const auto& c : cases) EXPECT_EQ(trim(c.in), c.out) << '"' << c.in << '"';
}

// When a delimiter is found, the word is the text before it and the rest follows the run of
// delimiters, both trimmed. "if  x = 1" gives "if" and "x = 1". With no delimiter the whole source
// becomes the word, untrimmed, and the source is emptied.
TEST(CutWord, CutsAtTheFirstDelimiter) {
  const struct {
    std::string source, delimiters, word, rest;
  } cases[] = {
      {"if  x = 1", kWhite, "if", "x = 1"},
      {"abc", kWhite, "abc", ""},
      {"", kWhite, "", ""},
      {" abc ", "#", " abc ", ""},       // no delimiter: untrimmed
      {"a # b", "#", "a", "b"},
      {"a b", "", "a b", ""},            // an empty set matches nothing
      {"\x95\x5C" "x", "\\", "\x95", "x"},  // byte-wise: a trail byte matches
  };
  for (const auto& c : cases) {
    std::string source = c.source;
    EXPECT_EQ(cut_word(source, c.delimiters), c.word) << '"' << c.source << '"';
    EXPECT_EQ(source, c.rest) << '"' << c.source << '"';
  }
  std::string s = "a,b";
  // cut_token cuts at its single delimiter the same way and leaves the text after it in s.
  EXPECT_EQ(cut_token(s, ","), "a");
  EXPECT_EQ(s, "b");
}

// Words are trimmed. With "," each delimiter ends a word, so "a , , b" keeps an empty middle word.
// A leading delimiter gives an empty first word, a trailing one adds none, and a run of
// white-space delimiters counts as one.
TEST(SplitAny, KeepsEmptyWordsBetweenDelimiters) {
  const struct {
    std::string text, delimiters;
    strings words;
  } cases[] = {
      {"a,,b", ",", {"a", "", "b"}},
      {"a,", ",", {"a"}},
      {",a", ",", {"", "a"}},
      {"", ",", {}},
      {"a , , b", ",", {"a", "", "b"}},
      {"a  b", kWhite, {"a", "b"}},
      {" a", kWhite, {"", "a"}},
      {"a b ", kWhite, {"a", "b"}},
      {" a b ", ",", {" a b "}},
  };
  for (const auto& c : cases) EXPECT_EQ(split_any(c.text, c.delimiters), c.words) << '"' << c.text << '"';
}

// Lines end at LF, and the CR before it goes with the trim. A final LF adds no empty line, but
// "\n" alone gives one empty line.
TEST(SplitLines, TrimsEachLineAndAddsNoneForAFinalLineFeed) {
  const struct {
    std::string text;
    strings lines;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\n", {"a"}},
      {"\n", {""}},
      {"a\r\n\r\nb", {"a", "", "b"}},
      {"  x  \n", {"x"}},
      {kFullWidthSpace + "x\n\n", {kFullWidthSpace + "x", ""}},
  };
  for (const auto& c : cases) EXPECT_EQ(split_lines(c.text), c.lines) << '"' << c.text << '"';
}

}  // namespace
