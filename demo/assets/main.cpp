// Writes every generated asset of the sample game into the folder given:
//   tavi_demo_assets GAME_FOLDER
// The output depends on nothing but this program, so the same build always
// writes the same files.
#include <cstdio>
#include <exception>
#include <string>

#include "demo/assets/pictures.h"
#include "demo/assets/sounds.h"
#include "foundation/file_system.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s GAME_FOLDER\n", argv[0]);
    return 2;
  }
  const std::string game = argv[1];
  try {
    for (const char* dir : {"", "/image", "/image/back", "/image/actor", "/image/visual", "/image/mask", "/sound",
                            "/sound/bgm", "/sound/env", "/sound/se", "/voice", "/system"})
      make_directory(game + dir);
    write_backgrounds(game);
    write_actors(game);
    write_visuals(game);
    write_masks(game);
    write_title_menu(game);
    write_music(game);
    write_effects(game);
    write_voices(game);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
    return 1;
  }
  return 0;
}
