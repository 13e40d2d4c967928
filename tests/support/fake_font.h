// A font engine for tests: realisations are counted, and each glyph is a
// bitmap the test describes, returned at whatever scale is asked.
#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/font.h"

namespace test {

class FakeFontEngine : public FontEngine {
public:
  // Every realised font answers with these; unknown codes get `fallback`.
  TextMetrics metrics{20, 16};
  std::map<int32_t, GlyphOutline> outlines;
  GlyphOutline fallback;
  int32_t outline_error = 0;  // returned by Outline when not 0 ...
  int32_t failing_code = 0;   // ... for this code only, when not 0
  int32_t create_error = 0;   // Create fails when not 0

  int created = 0;
  std::vector<LogFont> descriptions;  // one per realisation
  int outlined = 0;                   // glyphs asked for, over every face

  std::unique_ptr<FontFace> Create(const LogFont& description, int32_t& error) override {
    if (create_error) {
      error = create_error;
      return nullptr;
    }
    ++created;
    descriptions.push_back(description);
    return std::make_unique<Face>(*this);
  }

  // A glyph whose 1-bit bitmap is given as rows of '#' and '.'.
  static GlyphOutline bitmap(const std::vector<std::string>& rows, int32_t origin_x, int32_t origin_y,
                             int32_t cell_inc_x, int32_t cell_inc_y = 0) {
    GlyphOutline g;
    g.black_box_x = rows.empty() ? 0 : static_cast<uint32_t>(rows[0].size());
    g.black_box_y = static_cast<uint32_t>(rows.size());
    g.origin_x = origin_x;
    g.origin_y = origin_y;
    g.cell_inc_x = cell_inc_x;
    g.cell_inc_y = cell_inc_y;
    g.stride = static_cast<int32_t>(((g.black_box_x + 7) / 8 + 3) & ~3u);
    g.bits.assign(size_t(g.stride) * g.black_box_y, 0);
    for (size_t y = 0; y < rows.size(); ++y)
      for (size_t x = 0; x < rows[y].size(); ++x)
        if (rows[y][x] == '#') g.bits[y * g.stride + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    return g;
  }
  // A glyph of w x h set pixels (at the scale the bitmap is asked for).
  static GlyphOutline block(uint32_t w, uint32_t h, int32_t origin_x, int32_t origin_y, int32_t cell_inc_x) {
    return bitmap(std::vector<std::string>(h, std::string(w, '#')), origin_x, origin_y, cell_inc_x);
  }
  // No outline, only an advance.
  static GlyphOutline blank(int32_t cell_inc_x) {
    GlyphOutline g;
    g.cell_inc_x = cell_inc_x;
    return g;
  }

private:
  class Face : public FontFace {
  public:
    explicit Face(FakeFontEngine& engine) : engine_(engine) {}
    TextMetrics Metrics() const override { return engine_.metrics; }
    int32_t Outline(int32_t code, int32_t, GlyphOutline& out) override {
      ++engine_.outlined;
      if (engine_.outline_error && (!engine_.failing_code || code == engine_.failing_code))
        return engine_.outline_error;
      auto found = engine_.outlines.find(code);
      out = found == engine_.outlines.end() ? engine_.fallback : found->second;
      return 0;
    }

  private:
    FakeFontEngine& engine_;
  };
};

// Installs an engine for the life of the guard.
class ScopedFontEngine {
public:
  explicit ScopedFontEngine(FontEngine* engine) : previous_(font_engine()) { set_font_engine(engine); }
  ~ScopedFontEngine() { set_font_engine(previous_); }
  ScopedFontEngine(const ScopedFontEngine&) = delete;
  ScopedFontEngine& operator=(const ScopedFontEngine&) = delete;

private:
  FontEngine* previous_;
};

}  // namespace test
