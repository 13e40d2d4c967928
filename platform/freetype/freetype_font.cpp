// Fonts through fontconfig and FreeType. Glyphs are rendered from their
// outlines in mono mode, without hinting, so a bitmap depends only on the
// outline and the size; vertical fonts turn each bitmap a quarter turn
// clockwise.
#include "platform/freetype/freetype_font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H
#include FT_TRUETYPE_TABLES_H

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "foundation/codepage.h"

namespace {

// The family of an unset face: the default Japanese font package's.
constexpr const char* kDefaultFamily = "IPAGothic";
// Stand-ins, in this order, for a family that cannot be had as it is: the
// same two faces on every machine, whatever else is installed.
constexpr const char* kFallbackFamilies[] = {"IPAGothic", "IPAMincho"};
// Height 0: an em of 16 pixels (12 points at 96 dots per inch).
constexpr int32_t kDefaultEm = 16;
// Error codes of the lookup itself, beside FreeType's own (positive) codes.
constexpr int32_t kNoFontconfig = -2;
constexpr int32_t kNoMatch = kNoFontMatches;

// FreeType and fontconfig as the process has them: started once, by the
// start-up thread or the first font (either waits for the other), and kept
// to the end with the faces made from them.
struct FontLibraries {
  std::once_flag freetype_once, fontconfig_once;
  FT_Library freetype = nullptr;
  bool fontconfig = false;
  // The family names each font file gives itself (own_families).
  std::map<std::pair<std::string, int>, std::vector<std::string>> families;
};

FontLibraries& libraries();

FT_Library library() {
  FontLibraries& l = libraries();
  std::call_once(l.freetype_once, [&l] {
    if (FT_Init_FreeType(&l.freetype) != 0) l.freetype = nullptr;
  });
  return l.freetype;
}

bool fontconfig_ready() {
  FontLibraries& l = libraries();
  std::call_once(l.fontconfig_once, [&l] {
    if (FcInit() != FcTrue) return;
    // Fontconfig lets go of its configuration only when told to.
    std::atexit([] { FcFini(); });
    l.fontconfig = true;
  });
  return l.fontconfig;
}

std::string utf8_face(const LogFont& description) {
  std::string face = description.face_name;
  // A leading "@" names the vertical variant of a face on Windows; the
  // direction here comes from the escapement alone.
  if (!face.empty() && face[0] == '@') face.erase(0, 1);
  if (const char* alias = font_alias(face)) return alias;
  return cp932_to_utf8(face);
}

FcPattern* pattern_for(const std::string& family, const LogFont& description) {
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  if (description.weight > 0)
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(description.weight));
  if (description.italic) FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ITALIC);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  return pattern;
}

FcPattern* query(const std::string& family, const LogFont& description) {
  FcPattern* pattern = pattern_for(family, description);
  FcResult result;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  return match;
}

bool same_name(const std::string& a, const std::string& b) {
  return FcStrCmpIgnoreCase(reinterpret_cast<const FcChar8*>(a.c_str()),
                            reinterpret_cast<const FcChar8*>(b.c_str())) == 0;
}

bool has_family(FcPattern* match, const std::string& family) {
  FcChar8* name = nullptr;
  for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &name) == FcResultMatch; ++i)
    if (same_name(reinterpret_cast<const char*>(name), family)) return true;
  return false;
}

// UTF-16BE, as the Windows entries of a name table hold it, to UTF-8.
std::string utf8_of_utf16be(const FT_Byte* bytes, FT_UInt length) {
  std::string out;
  for (FT_UInt i = 0; i + 1 < length; i += 2) {
    uint32_t c = (bytes[i] << 8) | bytes[i + 1];
    if (c >= 0xD800 && c < 0xDC00 && i + 3 < length) {
      const uint32_t low = (bytes[i + 2] << 8) | bytes[i + 3];
      if (low >= 0xDC00 && low < 0xE000) {
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      }
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// The family names a font file gives itself: FreeType's, and the family and
// typographic family entries of its name table. Read once per file: fonts
// are realised often, and a file does not change under the process.
const std::vector<std::string>& own_families(const std::string& file, int index) {
  std::map<std::pair<std::string, int>, std::vector<std::string>>& known = libraries().families;
  auto found = known.find({file, index});
  if (found != known.end()) return found->second;
  std::vector<std::string>& names = known[{file, index}];
  FT_Face face = nullptr;
  if (!library() || FT_New_Face(library(), file.c_str(), index, &face) != 0) return names;
  if (face->family_name) names.emplace_back(face->family_name);
  FT_SfntName entry;
  for (FT_UInt i = 0, n = FT_Get_Sfnt_Name_Count(face); i < n; ++i) {
    if (FT_Get_Sfnt_Name(face, i, &entry) != 0) continue;
    if (entry.name_id != TT_NAME_ID_FONT_FAMILY && entry.name_id != TT_NAME_ID_TYPOGRAPHIC_FAMILY) continue;
    if (entry.platform_id == TT_PLATFORM_MICROSOFT)
      names.push_back(utf8_of_utf16be(entry.string, entry.string_len));
    else if (entry.platform_id == TT_PLATFORM_MACINTOSH && entry.encoding_id == TT_MAC_ID_ROMAN)
      names.emplace_back(reinterpret_cast<const char*>(entry.string), entry.string_len);
  }
  FT_Done_Face(face);
  return names;
}

bool fill(FcPattern* match, FontMatch& out) {
  FcChar8* file = nullptr;
  FcChar8* family = nullptr;
  if (FcPatternGetString(match, FC_FILE, 0, &file) != FcResultMatch) return false;
  out.file = reinterpret_cast<const char*>(file);
  out.index = 0;
  FcPatternGetInteger(match, FC_INDEX, 0, &out.index);
  if (FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch)
    out.family = reinterpret_cast<const char*>(family);
  return true;
}

// The best of the files fontconfig lists for the family whose own name is
// that family. Fontconfig's cache can be wrong about a file: Debian's
// alternatives links keep their name while they are turned to another font.
bool find_family(const std::string& family, const LogFont& description, FontMatch& out) {
  FcPattern* pattern = pattern_for(family, description);
  FcResult result;
  FcFontSet* fonts = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
  FcPatternDestroy(pattern);
  bool found = false;
  for (int i = 0; fonts && i < fonts->nfont && !found; ++i) {
    FontMatch candidate;
    if (!has_family(fonts->fonts[i], family) || !fill(fonts->fonts[i], candidate)) continue;
    for (const std::string& name : own_families(candidate.file, candidate.index))
      if (same_name(name, family)) {
        out = candidate;
        out.family = family;
        found = true;
        break;
      }
  }
  if (fonts) FcFontSetDestroy(fonts);
  return found;
}

// A quarter turn clockwise: row j' of the result is column j' of the source
// read from the bottom up.
void rotate_clockwise(GlyphOutline& g) {
  uint32_t w = g.black_box_y, h = g.black_box_x;
  int32_t stride = static_cast<int32_t>(((w + 7) / 8 + 3) & ~3u);
  std::vector<uint8_t> bits(static_cast<size_t>(stride) * h);
  for (uint32_t j = 0; j < h; ++j)
    for (uint32_t i = 0; i < w; ++i) {
      uint32_t src_row = w - 1 - i, src_col = j;
      if (g.bits[src_row * g.stride + src_col / 8] & (0x80 >> (src_col % 8)))
        bits[j * stride + i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
    }
  int32_t origin_x = g.origin_y - static_cast<int32_t>(g.black_box_y);
  g.origin_y = -g.origin_x;
  g.origin_x = origin_x;
  g.black_box_x = w;
  g.black_box_y = h;
  g.stride = stride;
  g.bits.swap(bits);
  g.cell_inc_y = g.cell_inc_x;
  g.cell_inc_x = 0;
}

class FreeTypeFace : public FontFace {
public:
  FreeTypeFace(FT_Face face, const LogFont& description) : face_(face) {
    vertical_ = description.escapement == kVerticalEscapement;
    Measure(description.height ? description.height : -kDefaultEm);
  }
  ~FreeTypeFace() override { FT_Done_Face(face_); }

  TextMetrics Metrics() const override { return metrics_; }

  int32_t Outline(int32_t code, int32_t scale, GlyphOutline& out) override {
    if (scale != scale_) {
      FT_Error error = FT_Set_Char_Size(face_, 0, std::lround(em_ * scale * 64), 72, 72);
      if (error) return error;
      scale_ = scale;
    }
    FT_UInt index = FT_Get_Char_Index(face_, unicode(code));
    FT_Error error = FT_Load_Glyph(face_, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_MONO);
    if (error) return error;
    FT_GlyphSlot slot = face_->glyph;
    // An empty outline still renders as a pixel; it has no box at all.
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE && slot->outline.n_points == 0) {
      out.black_box_x = out.black_box_y = 0;
      out.origin_x = out.origin_y = out.stride = 0;
      out.bits.clear();  // keeps its buffer for the next glyph
      out.cell_inc_x = advance(slot);
      out.cell_inc_y = 0;
    } else if (slot->bitmap.width > 0 && slot->bitmap.rows > 0) {
      error = RenderInto(slot, out);
      if (error) return error;
    } else {
      error = FT_Render_Glyph(slot, FT_RENDER_MODE_MONO);
      if (error) return error;
      Copy(slot, out);
    }
    if (vertical_) rotate_clockwise(out);
    return 0;
  }

private:
  // Cell metrics the way the Windows font tables give them: the OS/2 win
  // ascent and descent, scaled to the em.
  void Measure(int32_t height) {
    double upem = face_->units_per_EM;
    double ascent = face_->ascender, descent = -face_->descender;
    if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face_, FT_SFNT_OS2))) {
      ascent = os2->usWinAscent;
      descent = os2->usWinDescent;
    }
    if (ascent + descent <= 0) ascent = upem, descent = 0;
    if (height < 0) {
      em_ = -static_cast<double>(height);
      metrics_.ascent = static_cast<int32_t>(std::lround(ascent * em_ / upem));
      metrics_.height = metrics_.ascent + static_cast<int32_t>(std::lround(descent * em_ / upem));
    } else {
      em_ = height * upem / (ascent + descent);
      metrics_.height = height;
      metrics_.ascent = static_cast<int32_t>(std::lround(height * ascent / (ascent + descent)));
    }
  }

  // Remembered per face: text repeats its characters, and each conversion
  // is a call into iconv.
  FT_ULong unicode(int32_t code) {
    auto known = unicode_.find(code);
    if (known != unicode_.end()) return known->second;
    std::string bytes;
    if (code > 0xFF) bytes += static_cast<char>(code >> 8);
    bytes += static_cast<char>(code & 0xFF);
    std::u16string wide = to_wide(bytes);
    FT_ULong unit = wide.empty() ? 0 : wide[0];
    unicode_.emplace(code, unit);
    return unit;
  }

  // The unhinted advance, rounded to whole pixels.
  static int32_t advance(FT_GlyphSlot slot) {
    return static_cast<int32_t>((slot->linearHoriAdvance + 0x8000) >> 16);
  }

  // The glyph's box, origin and advance from the slot's bitmap, and blank
  // rows of one bit a pixel, each padded to 4 bytes.
  static void Place(FT_GlyphSlot slot, GlyphOutline& out) {
    out.black_box_x = slot->bitmap.width;
    out.black_box_y = slot->bitmap.rows;
    out.origin_x = slot->bitmap_left;
    out.origin_y = slot->bitmap_top;
    out.cell_inc_x = advance(slot);
    out.cell_inc_y = 0;
    out.stride = static_cast<int32_t>(((out.black_box_x + 7) / 8 + 3) & ~3u);
    out.bits.assign(static_cast<size_t>(out.stride) * out.black_box_y, 0);
  }

  // What FT_Render_Glyph does in mono mode, into our own rows: loading the
  // glyph has already placed its bitmap box, and the outline moved onto it
  // renders to the same bits, without a buffer of FreeType's and a copy.
  static FT_Error RenderInto(FT_GlyphSlot slot, GlyphOutline& out) {
    Place(slot, out);
    FT_Bitmap target = {};
    target.rows = out.black_box_y;
    target.width = out.black_box_x;
    target.pitch = out.stride;
    target.buffer = out.bits.data();
    target.pixel_mode = FT_PIXEL_MODE_MONO;
    target.num_grays = 2;
    FT_Pos dx = -FT_Pos{out.origin_x} * 64;
    FT_Pos dy = (static_cast<FT_Pos>(out.black_box_y) - out.origin_y) * 64;
    FT_Outline_Translate(&slot->outline, dx, dy);
    FT_Error error = FT_Outline_Get_Bitmap(library(), &slot->outline, &target);
    FT_Outline_Translate(&slot->outline, -dx, -dy);
    return error;
  }

  static void Copy(FT_GlyphSlot slot, GlyphOutline& out) {
    const FT_Bitmap& bitmap = slot->bitmap;
    Place(slot, out);
    size_t row_bytes = (bitmap.width + 7) / 8;
    for (uint32_t y = 0; y < bitmap.rows; ++y)
      std::memcpy(&out.bits[y * out.stride], bitmap.buffer + static_cast<ptrdiff_t>(y) * bitmap.pitch, row_bytes);
  }

  FT_Face face_;
  bool vertical_ = false;
  double em_ = kDefaultEm;
  int32_t scale_ = 0;
  TextMetrics metrics_;
  std::unordered_map<int32_t, FT_ULong> unicode_;
};

class FreeTypeEngine : public FontEngine {
public:
  FontLibraries libraries;

  std::unique_ptr<FontFace> Create(const LogFont& description, int32_t& error) override {
    FontMatch match;
    if (!fontconfig_ready() || !library()) {
      error = kNoFontconfig;
      return nullptr;
    }
    if (!match_font(description, match)) {
      error = kNoMatch;
      return nullptr;
    }
    FT_Face face = nullptr;
    error = FT_New_Face(library(), match.file.c_str(), match.index, &face);
    if (error) return nullptr;
    return std::make_unique<FreeTypeFace>(face, description);
  }

  const char* ErrorText(int32_t code) const override {
    if (code == kNoFontconfig) return "fontconfig or FreeType failed to start";
    if (code == kNoMatch) return "no scalable font matches";
    const char* text = FT_Error_String(code);
    return text ? text : "FreeType error";
  }
};

// The one engine, which every program and test installs: made on first use
// (cheaply: the libraries start later) and kept to the process's end, as
// the libraries it holds are.
FreeTypeEngine& engine() {
  static FreeTypeEngine the_engine;
  return the_engine;
}

FontLibraries& libraries() { return engine().libraries; }

}  // namespace

FontEngine& freetype_font_engine() { return engine(); }

void start_fonts() {
  fontconfig_ready();
  library();
}

bool add_font_file(const std::string& path) {
  return fontconfig_ready() &&
         FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(path.c_str())) == FcTrue;
}

bool match_font(const LogFont& description, FontMatch& out) {
  if (!fontconfig_ready()) return false;
  std::string family = utf8_face(description);
  if (family.empty()) family = kDefaultFamily;
  if (find_family(family, description, out)) return true;
  for (const char* stand_in : kFallbackFamilies)
    if (find_family(stand_in, description, out)) return true;
  // Nothing is what it claims: whatever fontconfig offers for the face.
  FcPattern* match = query(family, description);
  bool found = match && fill(match, out);
  if (match) FcPatternDestroy(match);
  return found;
}
