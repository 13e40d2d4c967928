// A game folder holding one story script, for benchmarks that start the real
// program under their own X server, with the environment it then sees.
#pragma once
#include <stdlib.h>
#include <sys/stat.h>

#include <string>

#include "tests/support/temp_dir.h"
#include "tests/support/xvfb.h"

namespace bench {

// The folder dir/game with story as its start script; the program started
// after this shows on server, with dummy sound and dir as its run folder.
inline std::string story_game(const test::TempDir& dir, const test::Xvfb& server, const std::string& story) {
  const std::string game = dir.file("game");
  mkdir(game.c_str(), 0755);
  mkdir((game + "/script").c_str(), 0755);
  test::write_file(game + "/script/start.txt", story);
  setenv("DISPLAY", server.display().c_str(), 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
  return game;
}

}  // namespace bench
