// Line layout and kinsoku: the rules for where a line may end.
#include "text/glyph_composer.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>

#include "foundation/codepage.h"
#include "foundation/saturate.h"
#include "text/line_breaking.h"

void GlyphComposer::Add(const char* text) {
  std::u16string codes = char_codes(text ? text : "");
  int32_t prev = 0;
  for (char16_t unit : codes) {
    int32_t code = unit;
    if (code == 10 || (break_char != 0 && code == break_char)) {
      FlushLine(false, false);
      NewLine();
      continue;
    }
    Glyph glyph;
    Render(glyph, code);
    glyph.code = code;
    // A space that does not fit hangs like a full stop: no line starts with it.
    if (line_width != 0 && !is_hanging_char(code) && code != ' ') Wrap(glyph, code, prev);
    glyph.x = pen_x;
    glyph.y = pen_y;
    glyph.color = color;
    pen_x = add_saturated(pen_x, glyph.advance);
    line.push_back(std::move(glyph));
    prev = code;
  }
}

void GlyphComposer::Render(Glyph& glyph, int32_t code) {
  const LogFont& d = font.description;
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
  if (kept_glyphs_ + 1 > kKeptGlyphs || kept_bytes_ + bytes > kKeptBytes) {
    kept_.clear();
    kept_glyphs_ = kept_bytes_ = 0;
  }
  kept_[key_][code] = glyph;
  ++kept_glyphs_;
  kept_bytes_ += bytes;
}

void GlyphComposer::Wrap(const Glyph& glyph, int32_t code, int32_t prev) {
  const bool over = line_width < pen_x;
  if (!over && int64_t{pen_x} + glyph.advance <= line_width) return;
  if (line.empty()) {
    // Text added after its line was handed out: the pen alone moves on.
    if (pen_x > 0) NewLine();
    return;
  }
  size_t k = line.size();
  if (!over) {
    const bool carry = is_line_end_forbidden(prev) || is_line_start_forbidden(code) ||
                       (is_inseparable_char(code) && code == prev);
    // A lone glyph is not carried: it would leave an empty line behind.
    if (carry && k > 1) --k;
    // A Latin word goes to the next line whole, unless it fills the line alone.
    auto code_at = [&](size_t i) { return i < line.size() ? line[i].code : code; };
    size_t start = k;
    while (start > 0 && is_word_char(code_at(start - 1)) && is_word_char(code_at(start))) --start;
    // The opening marks before the word go with it: no line ends with one.
    if (start < k)
      while (start > 0 && is_line_end_forbidden(code_at(start - 1))) --start;
    if (start > 0) k = start;
  }
  Flush(k, true);
}

void GlyphComposer::FlushLine(bool justify, bool carry) {
  if (line.empty()) return;
  Flush(carry ? line.size() - 1 : line.size(), justify);
}

void GlyphComposer::Flush(size_t k, bool justify) {
  Settle(k, justify);
  if (justify || k < line.size()) NewLine();
  glyphs.insert(glyphs.end(), std::make_move_iterator(line.begin()),
                std::make_move_iterator(line.begin() + static_cast<ptrdiff_t>(k)));
  line.erase(line.begin(), line.begin() + static_cast<ptrdiff_t>(k));
  for (Glyph& carried : line) {
    carried.x = pen_x;
    carried.y = pen_y;
    pen_x = add_saturated(pen_x, carried.advance);
  }
}

// Justifies the first k glyphs and puts them on the line's baseline. Text
// with spaces between its words or at its end (Latin broken at a space)
// widens the spaces between words, if any, and spaces at the end hang past
// the width; other text spreads the slack over every gap.
void GlyphComposer::Settle(size_t k, bool justify) {
  int32_t tallest = 0, ascent = 0;
  for (size_t i = 0; i < k; ++i) {
    tallest = std::max(tallest, line[i].height);
    ascent = std::max(ascent, line[i].ascent);
  }
  size_t last = k, spaces = 0;
  while (last > 1 && line[last - 1].code == ' ') --last;
  for (size_t i = 0; i + 1 < last; ++i) spaces += line[i].code == ' ';
  if (justify && (spaces > 0 || last < k)) {
    const int64_t slack = int64_t{line_width} - (int64_t{line[last - 1].x} + line[last - 1].advance);
    size_t before = 0;
    if (slack > 0 && spaces > 0)
      for (size_t i = 0; i < k; ++i) {
        line[i].x = add_saturated(line[i].x, int64_t(before) * slack / int64_t(spaces));
        before += i + 1 < last && line[i].code == ' ';
      }
  } else if (justify && k >= 2) {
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
