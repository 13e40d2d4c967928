// The tests' square font (tests/support/make_square_font.py), written into
// a folder by Debian's Python, whose fontTools the install step provides.
#pragma once
#include <cstdlib>
#include <string>

namespace test {

// The font file's path; empty when it could not be made.
inline std::string make_square_font(const std::string& folder) {
  std::string path = folder + "/squares.ttf";
  std::string command = "/usr/bin/python3 '" TAVI_SOURCE_DIR "/tests/support/make_square_font.py' '" + path + "'";
  return std::system(command.c_str()) == 0 ? path : std::string();
}

}  // namespace test
