// Canvas: anti-aliased shapes in floating point, saved as PNG (see canvas.h).
#include "demo/assets/canvas.h"

#include <algorithm>
#include <cmath>

#include "foundation/file_stream.h"
#include "graphics/png.h"

namespace {

// Limits a channel to 0..1 so that colours pushed out of range by blending or arithmetic cannot
// wrap when converted to bytes.
float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

uint8_t to_byte(float v) { return static_cast<uint8_t>(std::lround(clamp01(v) * 255.0f)); }

}  // namespace

// Splits a 0xRRGGBB value into channels of 0..1, so 0x6a2c70 gives red 106/255, about 0.416; alpha
// is passed through unclamped.
Color rgb(int hex, float alpha) {
  return {((hex >> 16) & 0xFF) / 255.0f, ((hex >> 8) & 0xFF) / 255.0f, (hex & 0xFF) / 255.0f, alpha};
}

// Clamping t makes positions beyond either end hold that end's colour; alpha is interpolated like
// the colour channels.
Color mix(const Color& a, const Color& b, float t) {
  t = clamp01(t);
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

Canvas::Canvas(int width, int height, Color fill)
    : width_(width), height_(height), pixels_(size_t(width) * height, fill) {}

// Pixels outside the canvas are ignored, so shapes may run past its edges. The result stores
// straight (unpremultiplied) colour: for example, white at src 0.5 over opaque black gives out
// alpha 1 and channels 0.5.
void Canvas::Blend(int x, int y, const Color& c, float coverage) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  float src = c.a * clamp01(coverage);
  if (src <= 0) return;
  Color& dst = at(x, y);
  float out = src + dst.a * (1 - src);
  // Guards the division below against a zero result alpha.
  if (out <= 0) return;
  auto channel = [&](float s, float d) { return (s * src + d * dst.a * (1 - src)) / out; };
  dst = {channel(c.r, dst.r), channel(c.g, dst.g), channel(c.b, dst.b), out};
}

template <class D>
void Canvas::Shape(float x0, float y0, float x1, float y1, const Color& c, D distance) {
  // The box grows by one pixel on each side so the anti-aliased fringe outside the shape is
  // reached. Coverage is 0.5 minus the distance at the pixel centre: a centre on the edge gets
  // 0.5, half a pixel inside gets full, half a pixel outside gets none.
  int left = std::max(0, int(std::floor(x0)) - 1), top = std::max(0, int(std::floor(y0)) - 1);
  int right = std::min(width_ - 1, int(std::ceil(x1)) + 1);
  int bottom = std::min(height_ - 1, int(std::ceil(y1)) + 1);
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) Blend(x, y, c, 0.5f - distance(x + 0.5f, y + 0.5f));
}

void Canvas::Rect(float x, float y, float w, float h, const Color& c) { RoundRect(x, y, w, h, 0, c); }

namespace {

// Distance to a rounded box centred at (cx, cy) with half sizes hx, hy.
float round_box(float px, float py, float cx, float cy, float hx, float hy, float r) {
  // Signed distance, negative inside. For a 100 x 50 box with radius 0, its centre gives qx -50
  // and qy -25, so the distance is -25, to the nearer long edge.
  float qx = std::fabs(px - cx) - hx + r, qy = std::fabs(py - cy) - hy + r;
  float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
  return outside + std::min(std::max(qx, qy), 0.0f) - r;
}

}  // namespace

void Canvas::RoundRect(float x, float y, float w, float h, float radius, const Color& c) {
  float cx = x + w / 2, cy = y + h / 2;
  Shape(x, y, x + w, y + h, c,
        [&](float px, float py) { return round_box(px, py, cx, cy, w / 2, h / 2, radius); });
}

// max(d, -d - thickness) is negative only where -thickness < d < 0, which is the band just inside
// the edge.
void Canvas::RoundFrame(float x, float y, float w, float h, float radius, float thickness, const Color& c) {
  float cx = x + w / 2, cy = y + h / 2;
  Shape(x, y, x + w, y + h, c, [&](float px, float py) {
    float d = round_box(px, py, cx, cy, w / 2, h / 2, radius);
    return std::max(d, -d - thickness);
  });
}

// The normalised radius is scaled by the smaller radius, so edges soften along the long axis. For
// the 700 x 190 hill, the ramp at the far ends spans about 3.7 pixels.
void Canvas::Ellipse(float cx, float cy, float rx, float ry, const Color& c) {
  float r = std::min(rx, ry);
  Shape(cx - rx, cy - ry, cx + rx, cy + ry, c, [&](float px, float py) {
    float dx = (px - cx) / rx, dy = (py - cy) / ry;
    return (std::sqrt(dx * dx + dy * dy) - 1) * r;
  });
}

// length2 has a floor so that a zero-length line draws a round dot instead of dividing by zero.
// Clamping t to the segment gives the round ends.
void Canvas::Line(float x0, float y0, float x1, float y1, float width, const Color& c) {
  float half = width / 2;
  float dx = x1 - x0, dy = y1 - y0, length2 = std::max(dx * dx + dy * dy, 1e-6f);
  Shape(std::min(x0, x1) - half, std::min(y0, y1) - half, std::max(x0, x1) + half,
        std::max(y0, y1) + half, c, [&](float px, float py) {
          float t = clamp01(((px - x0) * dx + (py - y0) * dy) / length2);
          return std::hypot(px - x0 - t * dx, py - y0 - t * dy) - half;
        });
}

// Dividing by sqrt(1 + slope²) turns the horizontal gap into a distance perpendicular to the
// slanted side; the max with y0 - py and py - y1 cuts the top and bottom flat.
void Canvas::Trapezoid(float cx, float y0, float top_width, float y1, float bottom_width, const Color& c) {
  float widest = std::max(top_width, bottom_width) / 2;
  Shape(cx - widest, y0, cx + widest, y1, c, [&](float px, float py) {
    float t = clamp01((py - y0) / (y1 - y0));
    float half = (top_width + (bottom_width - top_width) * t) / 2;
    float slope = (bottom_width - top_width) / 2 / (y1 - y0);
    float side = (std::fabs(px - cx) - half) / std::sqrt(1 + slope * slope);
    return std::max({side, y0 - py, py - y1});
  });
}

// Bytes are written blue first. Opaque output multiplies colour by alpha, flattening onto black;
// with alpha, colour is kept straight.
Image Canvas::ToImage(bool with_alpha) const {
  Image image;
  int depth = with_alpha ? 4 : 3;
  image.Create(depth, width_, height_);
  uint8_t* out = image.Data();
  for (const Color& c : pixels_) {
    // Opaque pictures are flattened onto black.
    float a = with_alpha ? 1.0f : clamp01(c.a);
    *out++ = to_byte(c.b * a);
    *out++ = to_byte(c.g * a);
    *out++ = to_byte(c.r * a);
    if (with_alpha) *out++ = to_byte(c.a);
  }
  return image;
}

void save_png(const Image& image, const std::string& path) {
  file_out out(path);
  save_image_png(image, out, false);
}

// Converts the canvas, then writes it through the Image overload.
void save_png(const Canvas& canvas, const std::string& path, bool with_alpha) {
  save_png(canvas.ToImage(with_alpha), path);
}
