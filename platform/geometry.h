// Pure geometry of presentation: the letterbox of the logical picture in a
// display mode, mapping client points back to logical coordinates, and the
// widest display mode shaped like the desktop.
#pragma once
#include <cstdint>
#include <vector>

struct Rect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t width = 0;
  int32_t height = 0;
  bool operator==(const Rect&) const = default;
};

struct DisplayMode;

// The largest rectangle of the logical shape centred in the mode, in integer
// arithmetic truncating towards zero.
Rect letterbox(int32_t mode_width, int32_t mode_height, int32_t logical_width, int32_t logical_height);

// A client point to logical coordinates: a letterbox (when given) maps into
// the logical size, then the small picture (logical width 1024) scales to
// 1280 by 720. False when neither applied. Points are not clamped.
bool map_point(int32_t& x, int32_t& y, int32_t logical_width, int32_t logical_height,
               const Rect* box);

// The widest mode of exactly the desktop's shape; the desktop's own size
// when none is wider.
void widest_desktop_shape(int32_t& width, int32_t& height, const std::vector<DisplayMode>& modes);

// What a window manager puts around a client area, in pixels per side.
struct WindowFrame {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  bool operator==(const WindowFrame&) const = default;
};

// The presentation a screen holds whole: the 1280x720 window, the small
// 1024x576 one, or full screen letter-boxed.
enum class WindowFit { kWindow, kSmall, kFullScreen };
// The largest window that fits the usable area with its frame (its side
// edges may be off the screen where the client area takes its whole width).
// On a screen of the window's own size, where its frame does not fit, full
// screen shows the picture whole and unscaled.
WindowFit fit_window(const Rect& usable, int32_t screen_width, int32_t screen_height, const WindowFrame& frame);
// The largest window the usable area holds with its frame, whatever the
// screen's size; kFullScreen when neither window fits.
WindowFit largest_window(const Rect& usable, const WindowFrame& frame);
// Whether a window whose client area is `client` lies whole on the usable
// area with its frame (its side edges may be off the screen where the
// client area takes its whole width, as centre_client puts it).
bool lies_whole(const Rect& usable, const WindowFrame& frame, const Rect& client);
// The client area's top-left corner for a window centred with its frame in
// the usable area; along a side where the frame does not fit, the client
// area alone is centred.
void centre_client(const Rect& usable, const WindowFrame& frame, int32_t width, int32_t height, int32_t& x, int32_t& y);
