// Backgrounds: each has its own dominant colour so that screenshots can be
// told apart by the average of a region.
#include <cmath>

#include "demo/assets/block_font.h"
#include "demo/assets/pictures.h"

namespace {

constexpr int kW = 1280, kH = 720;

Canvas vertical_gradient(Color top, Color bottom) {
  Canvas c(kW, kH);
  c.Paint([&](float, float y) { return mix(top, bottom, y / (kH - 1)); });
  return c;
}

// Deep violet night sky, a pale moon, stars and the engine's name.
void title(const std::string& path) {
  Canvas c = vertical_gradient(rgb(0x1a1040), rgb(0x6a2c70));
  Scatter s(7);
  for (int i = 0; i < 140; ++i) {
    float x = s.Next() * kW, y = s.Next() * kH * 0.7f, r = 0.8f + s.Next() * 1.6f;
    c.Circle(x, y, r, rgb(0xfff6d8, 0.5f + s.Next() * 0.5f));
  }
  c.Circle(1110, 170, 92, rgb(0xfff3c4, 0.18f));
  c.Circle(1110, 170, 70, rgb(0xfff3c4));
  c.Circle(1134, 150, 62, rgb(0x2a1650, 0.35f));
  // Hills along the bottom.
  c.Ellipse(250, 780, 700, 190, rgb(0x2b1740));
  c.Ellipse(1050, 800, 620, 200, rgb(0x3a1d52));
  const std::string name = "TAVI";
  float cell = 22, width = block_text_width(name, cell);
  draw_block_text(c, name, (kW - width) / 2 + 6, 126, cell, rgb(0x000000, 0.35f));
  draw_block_text(c, name, (kW - width) / 2, 120, cell, rgb(0xffe9f3));
  save_png(c, path, false);
}

// A warm room: wall, floor, a window onto the day sky, a door and a shelf.
void room(const std::string& path) {
  Canvas c = vertical_gradient(rgb(0xf3d9b1), rgb(0xd9a86c));
  c.Rect(0, 520, kW, 200, rgb(0x8a5a36));
  c.Rect(0, 512, kW, 10, rgb(0x6b4428));
  c.RoundRect(160, 110, 380, 280, 8, rgb(0xfff1dc));
  c.Rect(176, 126, 348, 248, rgb(0x9fd3f5));
  c.Rect(344, 126, 12, 248, rgb(0xfff1dc));
  c.Rect(176, 244, 348, 12, rgb(0xfff1dc));
  c.RoundRect(860, 170, 220, 350, 6, rgb(0x7a4a2a));
  c.RoundRect(876, 186, 188, 334, 4, rgb(0x9c6a40));
  c.Circle(1040, 360, 10, rgb(0xe8c060));
  c.Rect(620, 300, 160, 14, rgb(0x7a4a2a));
  for (int i = 0; i < 5; ++i) c.Rect(632 + i * 28, 236, 20, 64, rgb(i % 2 ? 0xc0504d : 0x4f81bd));
  save_png(c, path, false);
}

// A street by day: sky, a row of grey houses, a road.
void street(const std::string& path) {
  Canvas c = vertical_gradient(rgb(0x5fb4ee), rgb(0xc9e8fb));
  c.Ellipse(300, 150, 140, 40, rgb(0xffffff, 0.85f));
  c.Ellipse(380, 130, 90, 38, rgb(0xffffff, 0.85f));
  c.Ellipse(980, 110, 120, 34, rgb(0xffffff, 0.8f));
  const int widths[] = {180, 240, 200, 260, 190, 210};
  const int heights[] = {260, 330, 220, 300, 350, 240};
  float x = 0;
  for (int i = 0; i < 6; ++i) {
    float top = 560 - heights[i];
    c.Rect(x, top, widths[i] - 8, heights[i], rgb(i % 2 ? 0x8d99a6 : 0xa7b1bc));
    for (float wy = top + 30; wy < 520; wy += 70)
      for (float wx = x + 24; wx < x + widths[i] - 50; wx += 60) c.Rect(wx, wy, 30, 36, rgb(0x3d5a80));
    x += widths[i];
  }
  c.Rect(0, 560, kW, 160, rgb(0x4a4e55));
  for (float dx = 40; dx < kW; dx += 160) c.Rect(dx, 636, 90, 10, rgb(0xf2f2f2));
  save_png(c, path, false);
}

// The same kind of street at night: dark navy with lit yellow windows.
void night(const std::string& path) {
  Canvas c = vertical_gradient(rgb(0x050a1e), rgb(0x14234a));
  Scatter s(11);
  for (int i = 0; i < 90; ++i) c.Circle(s.Next() * kW, s.Next() * 300, 1.2f, rgb(0xdfe6ff, 0.7f));
  float x = 0;
  for (int i = 0; i < 7; ++i) {
    float w = 150 + s.Next() * 90, h = 220 + s.Next() * 160, top = 580 - h;
    c.Rect(x, top, w - 10, h, rgb(0x0b1020));
    for (float wy = top + 26; wy < 540; wy += 60)
      for (float wx = x + 20; wx < x + w - 44; wx += 52)
        if (s.Next() < 0.55f) c.Rect(wx, wy, 24, 30, rgb(0xffd35a));
    x += w;
  }
  c.Rect(0, 580, kW, 140, rgb(0x101421));
  save_png(c, path, false);
}

}  // namespace

float Scatter::Next() {
  state_ = state_ * 1664525u + 1013904223u;
  return (state_ >> 8) / 16777216.0f;
}

void write_backgrounds(const std::string& game) {
  const std::string dir = game + "/image/back/";
  title(dir + "bg_title.png");
  room(dir + "bg_room.png");
  street(dir + "bg_street.png");
  night(dir + "bg_night.png");
}
