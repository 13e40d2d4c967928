// The display: puts the logical screen image into the window's client area,
// or, in full screen, takes a display mode (the logical size, or the widest
// mode shaped like the desktop, also when no mode has the logical size) and
// letter-boxes the picture into it; maps
// client points back to logical coordinates. Presentation never throws.
#pragma once
#include <cstdint>

#include "graphics/image.h"
#include "platform/geometry.h"
#include "platform/message.h"

class XDraw {
public:
  XDraw() = default;
  XDraw(const XDraw&) = delete;
  XDraw& operator=(const XDraw&) = delete;
  ~XDraw() = default;

  void Attach(WindowHandle window, int32_t logical_width, int32_t logical_height);
  void Detach();
  // Enters full screen; raises when there is no window, neither the logical
  // size nor the desktop's shape among the modes, or the mode cannot be set.
  void Expand(bool desktop_mode);
  void Restore();
  void Present(const Image& image);
  // Stretches a picture of any size over the client area, or into the
  // letterbox in full screen (movies).
  void PresentStretched(const Image& image);
  bool MapPoint(int32_t& x, int32_t& y) const;

  bool IsFullScreen() const { return full_screen_; }
  // True while the picture is stretched into a letterbox.
  bool IsLetterBoxed() const { return letter_boxed_; }
  const Rect& Box() const { return box_; }
  int32_t LogicalWidth() const { return logical_width_; }
  int32_t LogicalHeight() const { return logical_height_; }

private:
  WindowHandle window_ = 0;
  int32_t logical_width_ = 1280;
  int32_t logical_height_ = 720;
  bool full_screen_ = false;
  bool letter_boxed_ = false;
  Rect box_;
  // Held, so that a new picture cannot take its place at the same address.
  Image last_presented_;
};
