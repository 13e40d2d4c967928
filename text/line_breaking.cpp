// The four sets are written as codes, not literals, so they read the same
// whatever the compiler's execution character set.
#include "text/line_breaking.h"

#include <algorithm>
#include <iterator>

namespace {

// Add never wraps before these, so they may stand past the line width.
constexpr int32_t kHanging[] = {
    0x8141 /* 、 */, 0x8142 /* 。 */, 0x8143 /* ， */, 0x8144 /* ． */,
};

// Wrap moves a break that would follow one of these back before it, together with any Latin word
// it opens.
constexpr int32_t kNoLineEnd[] = {
    0x8169 /* （ */, 0x816B /* 〔 */, 0x816D /* ［ */, 0x816F /* ｛ */,
    0x8171 /* 〈 */, 0x8173 /* 《 */, 0x8175 /* 「 */, 0x8177 /* 『 */,
    0x8179 /* 【 */, 0x8165 /* ‘ */, 0x8167 /* “ */,
};

// Wrap carries the glyph before one of these to the next line with it.
constexpr int32_t kNoLineStart[] = {
    0x816A /* ） */, 0x816C /* 〕 */, 0x816E /* ］ */, 0x8170 /* ｝ */,
    0x8172 /* 〉 */, 0x8174 /* 》 */, 0x8176 /* 」 */, 0x8178 /* 』 */,
    0x817A /* 】 */, 0x8166 /* ’ */, 0x8168 /* ” */, 0x8154 /* ゝ */,
    0x8155 /* ゞ */, 0x8152 /* ヽ */, 0x8153 /* ヾ */, 0x8158 /* 々 */,
    0x8148 /* ？ */, 0x8149 /* ！ */, 0x8146 /* ： */, 0x8147 /* ； */,
    0x81F4 /* ♪ */,
};

// Only two equal codes in a row are kept together; two different ones may still be split.
constexpr int32_t kInseparable[] = {
    0x8163 /* … */, 0x8164 /* ‥ */, 0x815C /* ― */,
};

// A linear search; the sets hold at most 21 codes.
template <size_t N>
bool contains(const int32_t (&set)[N], int32_t code) {
  return std::find(std::begin(set), std::end(set), code) != std::end(set);
}

}  // namespace

bool is_hanging_char(int32_t code) { return contains(kHanging, code); }
bool is_line_end_forbidden(int32_t code) { return contains(kNoLineEnd, code); }
bool is_line_start_forbidden(int32_t code) { return contains(kNoLineStart, code); }
bool is_inseparable_char(int32_t code) { return contains(kInseparable, code); }
bool is_word_char(int32_t code) { return code > ' ' && code < 0x7F; }
