// The text renderer as the engine and the script class "Glyph" see it: a
// cheap handle to one shared layout, its font and layout settings, the pen,
// and text either drawn straight into an image or handed out as one sprite
// per character.
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/smart_ptr.h"
#include "text/glyph_composer.h"

class GlyphBuilder {
public:
  class impl : public GlyphComposer {};

  // Always a new layout; copies share it.
  GlyphBuilder();
  virtual ~GlyphBuilder() = default;

  // The face (CP932; at most 31 bytes are kept). A new face realises the
  // font anew; the same one changes nothing.
  void SetFace(const char* face);
  // The font height in pixels: negative the em, positive the cell, 0 the
  // default. The font is made anew only when it changes.
  void SetSize(int32_t size);
  // Synthetic bold by smearing; the font's weight stays.
  void SetBold(bool bold);
  // Vertical text: top to bottom, lines to the left.
  void SetVert(bool vertical);
  // 0x00RRGGBB of glyphs added from now on.
  void SetColor(int32_t colour);
  void SetLineSpan(int32_t span);
  // 0: no automatic wrap.
  void SetLineWidth(int32_t width);
  // Stored sign-extended, so only codes 1 to 127 can ever match.
  void SetBreakChar(char code);
  void SetPosX(int32_t x);
  void SetPosY(int32_t y);
  int32_t GetPosX() const;
  int32_t GetPosY() const;

  void Reset();
  void Clear();
  // The pen to the next line; the pending line stays pending.
  void Break();
  void Add(const char* text);
  void GetSprites(std::vector<Sprite>& out);
  void GetEdgeSprites(std::vector<Sprite>& out, int32_t edge_colour);

  // Clears, lays the whole text out from the pen and then blits each glyph
  // at (x, y) plus its offset. The pen is kept, so a second Draw continues
  // where the first ended.
  void Draw(Image& target, int32_t x, int32_t y, const char* text);
  void Draw(Image& target, const char* text);
  // The same with every glyph's edge in edge_colour drawn first.
  void DrawEdged(Image& target, int32_t x, int32_t y, const char* text, int32_t edge_colour);
  void DrawEdged(Image& target, const char* text, int32_t edge_colour);

private:
  smart_ptr<impl> impl_;
};
