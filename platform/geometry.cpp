// Presentation geometry (see geometry.h).
#include "platform/geometry.h"

#include <algorithm>

#include "platform/window_system.h"

Rect letterbox(int32_t mw, int32_t mh, int32_t lw, int32_t lh) {
  Rect r;
  if (lw <= 0 || lh <= 0) return r;
  r.width = std::min(mw, static_cast<int32_t>(static_cast<int64_t>(mh) * lw / lh));
  r.height = std::min(mh, static_cast<int32_t>(static_cast<int64_t>(mw) * lh / lw));
  r.left = (mw - r.width) / 2;
  r.top = (mh - r.height) / 2;
  return r;
}

bool map_point(int32_t& x, int32_t& y, int32_t lw, int32_t lh, const Rect* box) {
  // The letterbox maps into the picture's own size first; only then does the
  // small picture scale up, so a click lands where the player sees it.
  bool mapped = false;
  if (box && box->width > 0 && box->height > 0) {
    x = (x - box->left) * lw / box->width;
    y = (y - box->top) * lh / box->height;
    mapped = true;
  }
  if (lw == 1024) {
    x = x * 1280 / 1024;
    y = y * 720 / 576;
    mapped = true;
  }
  return mapped;
}

void widest_desktop_shape(int32_t& width, int32_t& height, const std::vector<DisplayMode>& modes) {
  for (const DisplayMode& m : modes) {
    if (static_cast<int64_t>(m.height) * width == static_cast<int64_t>(m.width) * height &&
        m.width > width) {
      width = m.width;
      height = m.height;
    }
  }
}

namespace {

// The title bar and the bottom edge on the screen; the side edges may lie
// off it where the client area takes the whole width.
bool holds(const Rect& usable, const WindowFrame& frame, int32_t width, int32_t height) {
  return (width + frame.left + frame.right <= usable.width || width == usable.width) &&
         height + frame.top + frame.bottom <= usable.height;
}

// Centred with its frame where that fits, else the client area centred.
int32_t centred(int32_t start, int32_t room, int32_t before, int32_t size, int32_t after) {
  if (before + size + after <= room) return start + (room - before - size - after) / 2 + before;
  return start + std::max(0, (room - size) / 2);
}

}  // namespace

WindowFit fit_window(const Rect& usable, int32_t screen_width, int32_t screen_height, const WindowFrame& frame) {
  if (holds(usable, frame, 1280, 720)) return WindowFit::kWindow;
  // Full screen shows the whole picture unscaled there, and nothing is off it.
  if (screen_width == 1280 && screen_height == 720) return WindowFit::kFullScreen;
  if (holds(usable, frame, 1024, 576)) return WindowFit::kSmall;
  return WindowFit::kFullScreen;
}

WindowFit largest_window(const Rect& usable, const WindowFrame& frame) {
  if (holds(usable, frame, 1280, 720)) return WindowFit::kWindow;
  if (holds(usable, frame, 1024, 576)) return WindowFit::kSmall;
  return WindowFit::kFullScreen;
}

bool lies_whole(const Rect& usable, const WindowFrame& frame, const Rect& client) {
  const bool across = client.width == usable.width && client.left == usable.left;
  return (across || (client.left - frame.left >= usable.left &&
                     client.left + client.width + frame.right <= usable.left + usable.width)) &&
         client.top - frame.top >= usable.top && client.top + client.height + frame.bottom <= usable.top + usable.height;
}

void centre_client(const Rect& usable, const WindowFrame& frame, int32_t width, int32_t height, int32_t& x, int32_t& y) {
  x = centred(usable.left, usable.width, frame.left, width, frame.right);
  y = centred(usable.top, usable.height, frame.top, height, frame.bottom);
}
