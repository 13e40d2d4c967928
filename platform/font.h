// Fonts: a description (face, height, weight, direction) realised lazily by
// the font engine the program chose, and what the text renderer asks of a
// realised font: its cell metrics and 1-bit glyph bitmaps at a multiple of
// its size. The FreeType + fontconfig engine lives in platform/freetype/;
// tests install engines of their own.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/protect.h"

// The description, zero at construction: height 0 (the engine's default
// size), horizontal, any weight, an empty face name and character set 0
// until a face is set. The face name is CP932, at most 31 bytes.
struct LogFont {
  int32_t height = 0;  // < 0: em size in pixels; > 0: cell height; 0: default
  int32_t width = 0;
  int32_t escapement = 0;   // tenths of a degree; 2700 writes top to bottom
  int32_t orientation = 0;
  int32_t weight = 0;       // 0 any, 400 regular, 700 bold
  uint8_t italic = 0;
  uint8_t underline = 0;
  uint8_t strike_out = 0;
  uint8_t char_set = 0;
  uint8_t out_precision = 0;
  uint8_t clip_precision = 0;
  uint8_t quality = 0;
  uint8_t pitch_and_family = 0;
  char face_name[32] = {};
};

constexpr int32_t kDefaultCharSet = 1;
// The escapement of vertical text.
constexpr int32_t kVerticalEscapement = 2700;

struct TextMetrics {
  int32_t height = 0;  // cell height: ascent + descent
  int32_t ascent = 0;
};

// One glyph as a 1-bit bitmap, most significant bit leftmost, rows top-down
// and each row padded to a multiple of 4 bytes. Positions are in pixels of
// the scaled bitmap, y upwards from the baseline; vertical fonts report the
// rotated glyph, its advance down the column in cell_inc_y.
struct GlyphOutline {
  uint32_t black_box_x = 0;  // bitmap width and height; 0 when no outline
  uint32_t black_box_y = 0;
  int32_t origin_x = 0;  // the box's left edge right of the pen
  int32_t origin_y = 0;  // the box's top edge above the baseline
  int32_t cell_inc_x = 0;
  int32_t cell_inc_y = 0;
  int32_t stride = 0;
  std::vector<uint8_t> bits;  // stride * black_box_y bytes
};

// A realised font.
class FontFace {
public:
  virtual ~FontFace() = default;
  virtual TextMetrics Metrics() const = 0;
  // The glyph of a CP932 code (lead * 256 + trail, or a single byte) at
  // `scale` times the font's size. Returns 0, or the engine's error code.
  virtual int32_t Outline(int32_t code, int32_t scale, GlyphOutline& out) = 0;
};

// The code an engine gives when no installed font fits: the author is told
// what was looked for and which package brings it.
constexpr int32_t kNoFontMatches = -3;

class FontEngine {
public:
  virtual ~FontEngine() = default;
  // A realised font for the description; on failure nullptr and `error` set.
  virtual std::unique_ptr<FontFace> Create(const LogFont& description, int32_t& error) = 0;
  // The text of one of its error codes for the error log; nullptr for none.
  virtual const char* ErrorText(int32_t code) const { return nullptr; }
};

// A font failure: the windows error with the chosen engine's text for the code.
[[noreturn]] void font_error(const char* label, int32_t number, int32_t code);

// The engine every Font realises itself with; chosen once at start-up.
// nullptr leaves none, and realising a font then fails.
void set_font_engine(FontEngine* engine);
FontEngine* font_engine();

class Font : copy_protect____::protect {
public:
  Font() = default;
  virtual ~Font();

  // A different face (byte compare) is copied, cut to 31 bytes, sets the
  // default character set and drops the realised font; an equal one changes
  // nothing.
  void SetFace(const char* face);
  // Drops the realised font; the next use makes it anew from the description.
  void Release();
  // The realised font, made on first use. A failure is the windows error
  // "operator Font::void *" 182 and leaves the font unrealised.
  FontFace& Face();
  bool Realised() const { return face_ != nullptr; }

  LogFont description;

private:
  std::unique_ptr<FontFace> face_;
};
