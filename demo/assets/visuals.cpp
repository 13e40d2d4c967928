// The event picture, the window frames and the wipe masks.
#include <algorithm>
#include <cmath>

#include "demo/assets/pictures.h"

namespace {

// A sunset over the sea: warm gradient, sun with a halo, violet clouds and
// the sun's reflection in stripes.
void sky(const std::string& path) {
  Canvas c(1280, 720);
  const Color top = rgb(0x3b2a6e), middle = rgb(0xf06a5a), low = rgb(0xffc36b);
  // Rows run from the top colour to the middle one by y 300 and on to the low colour at y 500; the
  // sea rectangle drawn later covers the rows below that.
  c.Paint([&](float, float y) {
    float t = y / 500;
    return t < 0.6f ? mix(top, middle, t / 0.6f) : mix(middle, low, (t - 0.6f) / 0.4f);
  });
  // Three discs share a centre, from a faint wide halo to a solid core; the core reaches y 540, so
  // the sea drawn after them cuts the sun at the horizon.
  c.Circle(640, 470, 140, rgb(0xfff0b0, 0.15f));
  c.Circle(640, 470, 95, rgb(0xfff0b0, 0.25f));
  c.Circle(640, 470, 70, rgb(0xfff6d0));
  const float clouds[][4] = {{220, 170, 190, 34}, {330, 150, 120, 30}, {960, 210, 220, 38},
                             {1090, 186, 120, 28}, {600, 90, 160, 22}};
  for (const auto& k : clouds) c.Ellipse(k[0], k[1], k[2], k[3], rgb(0x6a3d7a, 0.75f));
  c.Rect(0, 500, 1280, 220, rgb(0x2b3d7a));
  // Twelve reflection stripes 17 px apart, narrowing from 220 px to 44 px wide and fading from 0.8
  // to 0.25 alpha.
  for (int i = 0; i < 12; ++i) {
    float half = 110 - i * 8.0f;
    c.RoundRect(640 - half, 512 + i * 17.0f, 2 * half, 6, 3, rgb(0xffd68a, 0.8f - i * 0.05f));
  }
  save_png(c, path, false);
}

void panel(const std::string& path, int width, int height, Color fill, Color border) {
  Canvas c(width, height);
  c.RoundRect(0, 0, width, height, 18, fill);
  c.RoundFrame(0, 0, width, height, 18, 3, border);
  // An inner line inset 8 px, coloured as a blend of border and fill.
  c.RoundFrame(8, 8, width - 16, height - 16, 12, 1, mix(border, fill, 0.6f));
  save_png(c, path, true);
}

// Grey levels from a function of the position, 0..1.
template <class F>
void ramp(const std::string& path, F level) {
  Canvas c(1280, 720);
  c.Paint([&](float x, float y) {
    // Levels outside 0..1 are clamped; every pixel is opaque grey.
    float v = std::clamp(level(x, y), 0.0f, 1.0f);
    return Color{v, v, v, 1};
  });
  save_png(c, path, false);
}

}  // namespace

void write_visuals(const std::string& game) {
  const std::string dir = game + "/image/visual/";
  sky(dir + "cg_sky.png");
  panel(dir + "msgwin.png", 1200, 220, rgb(0x0e1428, 0.78f), rgb(0xc8d6ff, 0.95f));
  panel(dir + "menu_panel.png", 800, 500, rgb(0x1c1434, 0.86f), rgb(0xf0c6dc, 0.95f));
}

void write_masks(const std::string& game) {
  const std::string dir = game + "/image/mask/";
  // Column 0 gives 0 and column 1279 gives 1.
  ramp(dir + "wipe_lr.png", [](float x, float) { return x / 1279; });
  const float corner = std::hypot(640.0f, 360.0f);
  // Distance from the middle over the half-diagonal: the centre gives 0 and the corner pixel about
  // 0.999.
  ramp(dir + "wipe_circle.png", [&](float x, float y) { return std::hypot(x - 639.5f, y - 359.5f) / corner; });
}
