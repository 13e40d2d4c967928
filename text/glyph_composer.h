// Line layout of CP932 text: a pen, lines ended by line feeds, a chosen
// break character and, with a line width, by wrapping under the Japanese
// line-breaking rules, Latin words kept whole and spaces left hanging at
// the line's end; wrapped lines are justified, each line put on a
// common baseline (or centred in its column for vertical text), and the
// glyphs handed out as sprites, plain or as one-pixel edges.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "text/glyph_rasterizer.h"

class GlyphComposer : public GlyphRasterizer {
public:
  GlyphComposer() = default;
  ~GlyphComposer() override = default;

  // Lays the text out from the pen; calls continue one another. The last
  // line stays pending until a line end, a wrap or GetSprites.
  void Add(const char* text);
  // Ends the pending line; with carry its last glyph starts the next line.
  void FlushLine(bool justify, bool carry);
  // Pen to the start of the next line; the pending line is not flushed.
  void NewLine();
  // Both lists emptied; the pen stays.
  void Clear();
  // Clear, and the pen back to 0, 0.
  void Reset();
  // Flushes without moving the pen and appends one sprite per laid-out
  // glyph (empty ones included) to out; the glyphs stay.
  void GetSprites(std::vector<Sprite>& out);
  // The same with each glyph's one-pixel edge in edge_colour, placed one
  // pixel up and to the left.
  void GetEdgeSprites(std::vector<Sprite>& out, uint32_t edge_colour);

  int32_t pen_x = 0;
  int32_t pen_y = 0;          // the top of the current line
  int32_t line_height = 0;    // of the last flushed line, span included
  int32_t break_char = 0;     // ends a line like a line feed; 0 = none
  int32_t line_width = 0;     // 0 = no automatic wrapping
  int32_t line_span = 0;
  bool vertical = false;
  uint32_t color = 0;
  std::vector<Glyph> glyphs;  // flushed, in layout order
  std::vector<Glyph> line;    // pending

  // Rasterised glyphs are kept by code, font description and bold, so text
  // that repeats a character renders it once; the kept coverage is shared
  // with the glyphs handed out. Past these bounds everything kept is dropped.
  static constexpr size_t kKeptGlyphs = 4096;
  static constexpr size_t kKeptBytes = size_t{16} << 20;
  size_t KeptGlyphs() const { return kept_glyphs_; }

private:
  // Rasterize into a fresh glyph, through the kept glyphs.
  void Render(Glyph& glyph, int32_t code);
  void Wrap(const Glyph& glyph, int32_t code, int32_t prev);
  // Ends the pending line after its first k glyphs; the rest start the next.
  void Flush(size_t k, bool justify);
  void Settle(size_t k, bool justify);

  // Per description (its bytes as the key) the fresh glyphs by code.
  std::unordered_map<std::string, std::unordered_map<int32_t, Glyph>> kept_;
  std::string key_;  // reused: no allocation per character
  size_t kept_glyphs_ = 0;
  size_t kept_bytes_ = 0;
};
