// Platform-private: what is put into the platform from outside its units, in
// one place. main installs the back ends around the start-up table (a test
// installs its own), so they outlive every unit; the audio unit lends its
// lock from its init to its exit.
#pragma once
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

struct Installed {
  WindowSystem* window_system = nullptr;
  SoundOutput* sound_output = nullptr;
  FontEngine* font_engine = nullptr;
  MovieOpener movie_opener = nullptr;
  MovieModule movie_module;
  Section* sound_lock = nullptr;  // the audio unit's, which XSound::Term holds
};

Installed& installed();
