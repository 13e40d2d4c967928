// Test clips (see movie_clips.h).
#include "tests/platform/movie_clips.h"

#include <cstdlib>
#include <fstream>

#include "tests/support/temp_dir.h"

namespace test {

// The lavfi test pattern and sine inputs are added only for the streams asked for, each with its
// own codec. The name is single-quoted for the shell. Success needs both exit status 0 and a
// non-empty file.
bool make_clip(const std::string& name, bool picture, bool sound, double seconds,
               const std::string& size) {
  std::string d = std::to_string(seconds);
  std::string cmd = "ffmpeg -v error -nostdin -y";
  if (picture) cmd += " -f lavfi -i testsrc=size=" + size + ":rate=25:duration=" + d;
  if (sound) cmd += " -f lavfi -i sine=frequency=440:sample_rate=22050:duration=" + d;
  if (picture) cmd += " -c:v mpeg4 -q:v 4";
  if (sound) cmd += " -c:a pcm_s16le";
  cmd += " '" + name + "'";
  return std::system(cmd.c_str()) == 0 && !read_file(name).empty();
}

// Reads /proc/self/status word by word up to "Threads:" and returns the number after it, or -1 if
// the label never appears or the file cannot be read.
int thread_count() {
  std::ifstream status("/proc/self/status");
  std::string word;
  while (status >> word)
    if (word == "Threads:") {
      int n = 0;
      status >> n;
      return n;
    }
  return -1;
}

}  // namespace test
