// Test clips made with the ffmpeg tool in the current (temporary) folder:
// a test pattern, a tone, or both.
#pragma once
#include <string>

namespace test {

// Makes `name` with `seconds` of picture (320x240, 25 frames a second)
// and/or a 440 Hz tone at 22050 Hz; true when the file came out.
bool make_clip(const std::string& name, bool picture, bool sound, double seconds,
               const std::string& size = "320x240");

// Threads of this process now.
int thread_count();

}  // namespace test
