// A 400-character page of Japanese at 24 pixels: laid out and drawn through
// the glyph builder, against FreeType rendering the same glyphs directly in
// the same way (mono, unhinted, at eight times the size).
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>

#include "foundation/codepage.h"
#include "graphics/blit.h"
#include "platform/freetype/freetype_font.h"
#include "text/glyph_builder.h"
#include "bench/text/page_text.h"

namespace {

using bench::page_text;

void LayOutAndDrawPage(benchmark::State& state) {
  set_font_engine(&freetype_font_engine());
  std::string text = page_text();
  Image screen;
  screen.Create(4, 1280, 720);
  GlyphBuilder builder;
  builder.SetSize(-24);
  builder.SetLineWidth(1200);
  builder.SetLineSpan(8);
  for (auto _ : state) {
    builder.Reset();
    builder.Draw(screen, 40, 40, text.c_str());
  }
  state.SetItemsProcessed(state.iterations() * 400);
}
BENCHMARK(LayOutAndDrawPage)->Unit(benchmark::kMillisecond);

// FreeType alone on the default face: every glyph of the page loaded with
// `load` at `pixels` and rendered in `mode`.
void render_page_directly(benchmark::State& state, int pixels, FT_Int32 load, FT_Render_Mode mode) {
  FontMatch match;
  match_font(LogFont(), match);
  FT_Library library;
  FT_Init_FreeType(&library);
  FT_Face face;
  FT_New_Face(library, match.file.c_str(), match.index, &face);
  FT_Set_Char_Size(face, 0, pixels * 64, 72, 72);
  std::u16string wide = to_wide(page_text());
  for (auto _ : state) {
    for (char16_t unit : wide) {
      FT_Load_Glyph(face, FT_Get_Char_Index(face, unit), load);
      FT_Render_Glyph(face->glyph, mode);
      benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
    }
  }
  state.SetItemsProcessed(state.iterations() * 400);
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}

void FreeTypeDirect(benchmark::State& state) {
  render_page_directly(state, 24 * 8, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_MONO,
                       FT_RENDER_MODE_MONO);
}
BENCHMARK(FreeTypeDirect)->Unit(benchmark::kMillisecond);

// For scale: FreeType's own anti-aliasing at the final size.
void FreeTypeDirectGray(benchmark::State& state) {
  render_page_directly(state, 24, FT_LOAD_NO_BITMAP, FT_RENDER_MODE_NORMAL);
}
BENCHMARK(FreeTypeDirectGray)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {
// Where the difference lies: the engine's glyph bitmaps alone, and the
// rasteriser's coverage on top of them.
void EngineOutlines(benchmark::State& state) {
  LogFont d;
  d.height = -24;
  int32_t error = 0;
  auto face = freetype_font_engine().Create(d, error);
  std::u16string codes = char_codes(page_text());
  GlyphOutline out;
  for (auto _ : state)
    for (char16_t code : codes) face->Outline(code, 8, out);
  state.SetItemsProcessed(state.iterations() * 400);
}
BENCHMARK(EngineOutlines)->Unit(benchmark::kMillisecond);

// A font realised from its description: the face looked up and opened, as
// each new size or face of a Glyph costs.
void RealiseFont(benchmark::State& state) {
  LogFont d;
  d.height = -24;
  int32_t error = 0;
  for (auto _ : state) benchmark::DoNotOptimize(freetype_font_engine().Create(d, error));
}
BENCHMARK(RealiseFont)->Unit(benchmark::kMicrosecond);

void Rasterize(benchmark::State& state) {
  set_font_engine(&freetype_font_engine());
  GlyphRasterizer rasterizer;
  rasterizer.font.description.height = -24;
  std::u16string codes = char_codes(page_text());
  for (auto _ : state)
    for (char16_t code : codes) {
      Glyph glyph;
      rasterizer.Rasterize(glyph, code);
    }
  state.SetItemsProcessed(state.iterations() * 400);
}
BENCHMARK(Rasterize)->Unit(benchmark::kMillisecond);
}  // namespace
namespace {
void LayOutOnly(benchmark::State& state) {
  set_font_engine(&freetype_font_engine());
  std::string text = page_text();
  GlyphBuilder builder;
  builder.SetSize(-24);
  builder.SetLineWidth(1200);
  std::vector<Sprite> sprites;
  for (auto _ : state) {
    builder.Reset();
    builder.Add(text.c_str());
    sprites.clear();
    builder.GetSprites(sprites);
  }
  state.SetItemsProcessed(state.iterations() * 400);
}
BENCHMARK(LayOutOnly)->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
