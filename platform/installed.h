// Platform-private: what is put into the platform from outside its units, in
// one place. main installs the back ends around the start-up table (a test
// installs its own), so they outlive every unit; the audio unit lends its
// lock from its init to its exit; main installs the close signals, which may
// come before the first unit starts and after the last one ends.
#pragma once
#include <atomic>
#include <mutex>
#include <string>

#include "platform/video.h"

class WindowSystem;
class SoundOutput;
class FontEngine;
class Section;

// The movie module, looked for once per process: a missing one is not
// looked for again at every movie, and a loaded one stays to the end (its
// threads and movies must never outlive its code).
struct MovieModule {
  bool tried = false;
  MovieOpener opener = nullptr;
  std::string failure;
};

// The close signals' state (see close_signals.cpp).
struct CloseSignals {
  std::atomic<bool> requested{false};
  // Lives as long as the process: a handler never writes to a descriptor
  // that was closed and handed out again.
  int pipe[2] = {-1, -1};
  std::once_flag installed;
  // The last resort after a close signal (see set_close_deadline).
  std::atomic<unsigned> deadline_s{0};
  std::atomic<bool> armed{false};
};
static_assert(std::atomic<bool>::is_always_lock_free, "raised from signal handlers");
static_assert(std::atomic<unsigned>::is_always_lock_free, "read by signal handlers");

struct Installed {
  WindowSystem* window_system = nullptr;
  SoundOutput* sound_output = nullptr;
  FontEngine* font_engine = nullptr;
  MovieOpener movie_opener = nullptr;
  MovieModule movie_module;
  Section* sound_lock = nullptr;  // audio's, lent by the sound unit; XSound::Term holds it
  CloseSignals close_signals;
};

// A plain global, so that a signal handler may reach it.
Installed& installed();
