// The builder's settings map onto the font description and the composer.
#include "text/glyph_builder.h"

#include "graphics/blit.h"

GlyphBuilder::GlyphBuilder() : impl_(new impl) {}

void GlyphBuilder::SetFace(const char* face) { impl_->font.SetFace(face); }

void GlyphBuilder::SetSize(int32_t size) {
  LogFont& description = impl_->font.description;
  // An unchanged size returns early and keeps the realised font; a change releases it so the font
  // is built anew.
  if (description.height == size) return;
  description.height = size;
  impl_->font.Release();
}

void GlyphBuilder::SetBold(bool bold) { impl_->bold = bold; }

void GlyphBuilder::SetVert(bool vertical) {
  impl_->vertical = vertical;
  LogFont& description = impl_->font.description;
  // Escapement and orientation always get the same angle, and the font is released only when
  // either one differs from it.
  int32_t angle = vertical ? kVerticalEscapement : 0;
  if (description.escapement == angle && description.orientation == angle) return;
  description.escapement = description.orientation = angle;
  impl_->font.Release();
}

void GlyphBuilder::SetColor(int32_t colour) { impl_->color = static_cast<uint32_t>(colour); }
void GlyphBuilder::SetLineSpan(int32_t span) { impl_->line_span = span; }
void GlyphBuilder::SetLineWidth(int32_t width) { impl_->line_width = width; }
// Widening through signed char turns bytes of 128 and above into negative codes.
void GlyphBuilder::SetBreakChar(char code) { impl_->break_char = static_cast<signed char>(code); }
void GlyphBuilder::SetPosX(int32_t x) { impl_->pen_x = x; }
void GlyphBuilder::SetPosY(int32_t y) { impl_->pen_y = y; }

int32_t GlyphBuilder::GetPosX() const {
  // The pen lives in the shared layout, so every copy of the builder reports the same position.
  const smart_ptr<impl>& shared = impl_;
  return shared->pen_x;
}

int32_t GlyphBuilder::GetPosY() const {
  const smart_ptr<impl>& shared = impl_;
  return shared->pen_y;
}

void GlyphBuilder::Reset() { impl_->Reset(); }
void GlyphBuilder::Clear() { impl_->Clear(); }
void GlyphBuilder::Break() { impl_->NewLine(); }
void GlyphBuilder::Add(const char* text) { impl_->Add(text); }
void GlyphBuilder::GetSprites(std::vector<Sprite>& out) { impl_->GetSprites(out); }

void GlyphBuilder::GetEdgeSprites(std::vector<Sprite>& out, int32_t edge_colour) {
  impl_->GetEdgeSprites(out, static_cast<uint32_t>(edge_colour));
}

void GlyphBuilder::Draw(Image& target, int32_t x, int32_t y, const char* text) {
  // Clear then Add lay out only this text. Each sprite carries its own offset, so (x, y) shifts
  // the whole text.
  Clear();
  Add(text);
  std::vector<Sprite> sprites;
  GetSprites(sprites);
  for (const Sprite& sprite : sprites) blit_sprite(target, x, y, sprite);
}

void GlyphBuilder::Draw(Image& target, const char* text) { Draw(target, 0, 0, text); }

void GlyphBuilder::DrawEdged(Image& target, int32_t x, int32_t y, const char* text, int32_t edge_colour) {
  Clear();
  Add(text);
  std::vector<Sprite> sprites, edges;
  GetSprites(sprites);
  GetEdgeSprites(edges, edge_colour);
  // All edges are blitted before any character, so characters land on top of every neighbour's
  // edge, not just their own.
  for (const Sprite& sprite : edges) blit_sprite(target, x, y, sprite);
  for (const Sprite& sprite : sprites) blit_sprite(target, x, y, sprite);
}

void GlyphBuilder::DrawEdged(Image& target, const char* text, int32_t edge_colour) {
  DrawEdged(target, 0, 0, text, edge_colour);
}
