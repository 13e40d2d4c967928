// Line layout and kinsoku: the rules for where a line may end.
#include "graphics/text/glyph_composer.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>

#include "foundation/codepage.h"
#include "foundation/saturate.h"
#include "graphics/text/line_breaking.h"

void GlyphComposer::Add(const char* text) {
  // A null text adds nothing.
  std::u16string codes = char_codes(text ? text : "");
  int32_t prev = 0;
  for (char16_t unit : codes) {
    int32_t code = unit;
    // A line feed, or break_char when set, ends the line unjustified and makes no glyph. FlushLine
    // does not advance the pen in that case, so NewLine follows here.
    if (code == 10 || (break_char != 0 && code == break_char)) {
      FlushLine(false, false);
      NewLine();
      continue;
    }
    Glyph glyph;
    Render(glyph, code);
    // Wrapping is checked before the glyph is placed, so a break puts this glyph at the start of
    // the next line. Hanging characters never cause a break.
    if (line_width != 0 && !is_hanging_char(code)) Wrap(glyph, code, prev);
    glyph.x = pen_x;
    glyph.y = pen_y;
    glyph.color = color;
    pen_x = add_saturated(pen_x, glyph.advance);
    line.push_back(std::move(glyph));
    // prev restarts at 0 on each call, so Wrap never sees the last code of an earlier Add.
    prev = code;
  }
}

void GlyphComposer::Render(Glyph& glyph, int32_t code) {
  const LogFont& d = font.description;
  // The key is the face name bytes plus the raw bytes of the eight numbers, so any difference in
  // them gets its own glyph table.
  key_.assign(d.face_name, strnlen(d.face_name, sizeof d.face_name));
  const int32_t numbers[] = {d.height, d.width, d.escapement, d.orientation, d.weight, d.italic, d.char_set, bold};
  key_.append(reinterpret_cast<const char*>(numbers), sizeof numbers);
  auto font_kept = kept_.find(key_);
  if (font_kept != kept_.end()) {
    auto found = font_kept->second.find(code);
    if (found != font_kept->second.end()) {
      glyph = found->second;
      return;
    }
  }
  Rasterize(glyph, code);
  const size_t bytes = glyph.coverage.Depth() != 0 ? static_cast<size_t>(glyph.coverage.Size()) : 0;
  // If the new glyph would pass either limit, the whole cache is dropped first, then the glyph is
  // kept.
  if (kept_glyphs_ + 1 > kKeptGlyphs || kept_bytes_ + bytes > kKeptBytes) {
    kept_.clear();
    kept_glyphs_ = kept_bytes_ = 0;
  }
  kept_[key_][code] = glyph;
  ++kept_glyphs_;
  kept_bytes_ += bytes;
}

void GlyphComposer::Wrap(const Glyph& glyph, int32_t code, int32_t prev) {
  // When the pen is already past the width, the line is justified and closed without carrying, and
  // this glyph opens the next line.
  if (line_width < pen_x) {
    FlushLine(true, false);
    return;
  }
  if (int64_t{pen_x} + glyph.advance <= line_width) return;
  // The previous glyph moves down with this one when prev may not end a line, code may not start
  // one, or both are the same inseparable character.
  bool carry = is_line_end_forbidden(prev) || is_line_start_forbidden(code) ||
               (is_inseparable_char(code) && code == prev);
  // A lone glyph is not carried: it would leave an empty line behind.
  FlushLine(true, carry && line.size() > 1);
}

void GlyphComposer::FlushLine(bool justify, bool carry) {
  if (line.empty()) return;
  // With carry, the last glyph stays in line. Settle runs before NewLine because NewLine adds the
  // line_height that Settle sets.
  size_t k = carry ? line.size() - 1 : line.size();
  Settle(k, justify);
  if (justify || carry) NewLine();
  glyphs.insert(glyphs.end(), std::make_move_iterator(line.begin()),
                std::make_move_iterator(line.begin() + static_cast<ptrdiff_t>(k)));
  line.erase(line.begin(), line.begin() + static_cast<ptrdiff_t>(k));
  if (!line.empty()) {
    line.front().x = pen_x;
    line.front().y = pen_y;
    pen_x = add_saturated(pen_x, line.front().advance);
  }
}

// Justifies the first k glyphs and puts them on the line's baseline.
void GlyphComposer::Settle(size_t k, bool justify) {
  int32_t tallest = 0, ascent = 0;
  for (size_t i = 0; i < k; ++i) {
    tallest = std::max(tallest, line[i].height);
    ascent = std::max(ascent, line[i].ascent);
  }
  if (justify && k >= 2) {
    // Glyph i moves by i * slack / (k - 1), so the last glyph ends at line_width. For example, k 3
    // and slack 10 give shifts 0, 5 and 10.
    const int64_t slack = int64_t{line_width} - (int64_t{line[k - 1].x} + line[k - 1].advance);
    if (slack > 0)
      for (size_t i = 0; i < k; ++i)
        line[i].x = add_saturated(line[i].x, int64_t(i) * slack / int64_t(k - 1));
  }
  for (size_t i = 0; i < k; ++i)
    line[i].y = add_saturated(line[i].y, vertical ? line[i].ascent + (tallest - line[i].height) / 2 : ascent);
  line_height = add_saturated(tallest, line_span);
}

void GlyphComposer::NewLine() {
  pen_x = 0;
  pen_y = add_saturated(pen_y, line_height);
}

void GlyphComposer::Clear() {
  glyphs.clear();
  line.clear();
}

void GlyphComposer::Reset() {
  Clear();
  pen_x = pen_y = 0;
}

void GlyphComposer::GetSprites(std::vector<Sprite>& out) {
  FlushLine(false, false);
  out.reserve(out.size() + glyphs.size());
  for (const Glyph& glyph : glyphs) {
    Sprite sprite;
    place_glyph_sprite(sprite, glyph, vertical);
    glyph_to_sprite(sprite, glyph.coverage, glyph.color);
    out.push_back(sprite);
  }
}

void GlyphComposer::GetEdgeSprites(std::vector<Sprite>& out, uint32_t edge_colour) {
  FlushLine(false, false);
  out.reserve(out.size() + glyphs.size());
  for (const Glyph& glyph : glyphs) {
    Image edge;
    dilate_coverage(edge, glyph.coverage);
    Sprite sprite;
    place_glyph_sprite(sprite, glyph, vertical);
    glyph_to_sprite(sprite, edge, edge_colour);
    sprite.x = add_saturated(sprite.x, -1);
    sprite.y = add_saturated(sprite.y, -1);
    out.push_back(sprite);
  }
}
