// Windows Japanese face names and the installed families that stand in for
// them (the IPA fonts: fonts-ipafont-gothic and fonts-ipafont-mincho).
#include "foundation/codepage.h"
#include "platform/freetype/freetype_font.h"

namespace {

uint8_t fold(uint8_t c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

// ASCII letters in any case; the trail byte of a double-byte character is
// compared exactly, so "ＭＳ" never matches a pair whose trail folds to it.
bool same_face(const char* a, const char* b) {
  for (;; ++a, ++b) {
    uint8_t x = static_cast<uint8_t>(*a), y = static_cast<uint8_t>(*b);
    if (is_lead_byte(x)) {
      if (x != y || a[1] != b[1]) return false;
      if (!a[1]) return true;
      ++a, ++b;
      continue;
    }
    if (fold(x) != fold(y)) return false;
    if (!x) return true;
  }
}

struct Alias {
  const char* face;
  const char* family;
};

// Fixed-pitch faces map to the fixed IPA faces, proportional ones (the "P"
// names, the UI faces) to the proportional ones.
constexpr Alias kAliases[] = {
    {"ＭＳ ゴシック", "IPAGothic"},
    {"MS Gothic", "IPAGothic"},
    {"ＭＳ Ｐゴシック", "IPAPGothic"},
    {"MS PGothic", "IPAPGothic"},
    {"MS UI Gothic", "IPAPGothic"},
    {"ＭＳ 明朝", "IPAMincho"},
    {"MS Mincho", "IPAMincho"},
    {"ＭＳ Ｐ明朝", "IPAPMincho"},
    {"MS PMincho", "IPAPMincho"},
    {"メイリオ", "IPAPGothic"},
    {"Meiryo", "IPAPGothic"},
    {"Meiryo UI", "IPAPGothic"},
    {"游ゴシック", "IPAPGothic"},
    {"Yu Gothic", "IPAPGothic"},
    {"游明朝", "IPAPMincho"},
    {"Yu Mincho", "IPAPMincho"},
};

}  // namespace

const char* font_alias(const std::string& face) {
  for (const Alias& alias : kAliases)
    if (same_face(face.c_str(), alias.face)) return alias.family;
  return nullptr;
}
