// Pictures for the sample game, drawn in floating point and saved through
// the engine's PNG writer. Shapes are signed-distance tests, so their edges
// come out anti-aliased without any supersampling.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "graphics/image.h"

struct Color {
  float r = 0, g = 0, b = 0, a = 1;
};

Color rgb(int hex, float alpha = 1);
Color mix(const Color& a, const Color& b, float t);

class Canvas {
public:
  Canvas(int width, int height, Color fill = {0, 0, 0, 0});

  int width() const { return width_; }
  int height() const { return height_; }
  Color& at(int x, int y) { return pixels_[size_t(y) * width_ + x]; }
  const Color& at(int x, int y) const { return pixels_[size_t(y) * width_ + x]; }

  // Straight-alpha "over" of c, weighted by coverage (0..1).
  void Blend(int x, int y, const Color& c, float coverage);
  // Colours every pixel from its position (a gradient or pattern).
  template <class F>
  void Paint(F colour_at) {
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x) at(x, y) = colour_at(float(x), float(y));
  }

  void Rect(float x, float y, float w, float h, const Color& c);
  void RoundRect(float x, float y, float w, float h, float radius, const Color& c);
  // An outline of the rounded rectangle, `thickness` wide, inside its edge.
  void RoundFrame(float x, float y, float w, float h, float radius, float thickness, const Color& c);
  void Ellipse(float cx, float cy, float rx, float ry, const Color& c);
  void Circle(float cx, float cy, float r, const Color& c) { Ellipse(cx, cy, r, r, c); }
  // A stroke with round ends.
  void Line(float x0, float y0, float x1, float y1, float width, const Color& c);
  // A triangle-ish body: a trapezoid from (top width at y0) to (bottom width at y1), centred on cx.
  void Trapezoid(float cx, float y0, float top_width, float y1, float bottom_width, const Color& c);

  // Depth 4 (B, G, R, A) with alpha, or depth 3 for opaque pictures.
  Image ToImage(bool with_alpha) const;

private:
  // Calls blend with the coverage of the signed distance d(x, y) over the box.
  template <class D>
  void Shape(float x0, float y0, float x1, float y1, const Color& c, D distance);

  int width_, height_;
  std::vector<Color> pixels_;
};

void save_png(const Image& image, const std::string& path);
void save_png(const Canvas& canvas, const std::string& path, bool with_alpha);
