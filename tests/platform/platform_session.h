// The platform brought up for one window as the program does it, shared by
// the fixtures that drive a window: the back ends, the window base's unit
// (and the sound device's, with a sound output), a window with a 1280 x 720
// client area, and all of it taken down again in the reverse order.
#pragma once
#include <cstdint>

#include "platform/sound.h"
#include "platform/video.h"
#include "platform/window.h"
#include "platform/window_system.h"
#include "tests/support/units.h"

namespace test {

class PlatformSession {
public:
  // Without a sound output the sound module stays down and no movie opener is set.
  void Open(WindowSystem& windows, SoundOutput* sound = nullptr, MovieOpener movies = nullptr) {
    sound_ = sound != nullptr;
    set_window_system(&windows);
    if (sound_) {
      set_sound_output(sound);
      set_movie_opener(movies);
    }
    if (sound_)
      start_units({kWindowUnit, kSoundDeviceUnit});
    else
      start_units({kWindowUnit});
    open_ = true;
  }

  static void Create(Window& window, uint32_t style, int32_t x, int32_t y) {
    Window::Option o;
    o.style = style;
    o.x = x;
    o.y = y;
    o.Adjust(1280, 720);
    window.Create(o);
  }

  void Close(Window& window) {
    if (window.handle) destroy_window(window.handle);
    if (!open_) return;
    open_ = false;
    end_units();
    if (sound_) {
      set_movie_opener(nullptr);
      set_sound_output(nullptr);
    }
    set_window_system(nullptr);
  }

private:
  bool open_ = false;
  bool sound_ = false;
};

}  // namespace test
