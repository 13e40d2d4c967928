// One of the stage's eleven image slots, and the stage's sizes.
//   slot 0      "visual": full-screen picture drawn over everything
//   slot 1      background, drawn first
//   slots 2-10  actors 1 to 9, drawn in the stage's actor order
// Actors are placed from the screen centre (640, 360) and, without an offset
// of their own, anchored at their bottom centre; slots 0 and 1 from the
// top-left corner. What a slot does to the rest of the stage (listing an
// actor, emptying the whole stage) is the stage's (stage_module.h).
#pragma once
#include <cstdint>
#include <string>

#include "graphics/blit.h"
#include "graphics/image.h"

// 0x00RRGGBB, added then subtracted with saturation when an actor image loads.
struct ColorFilter {
  int32_t add = 0, sub = 0;
};

class ImagePort {
public:
  // The pixels go; the next draw loads them again.
  void Reload();
  // No name, sub-folder, position or pixels.
  void Empty();
  // Named, and a load tried (actors through filter) when the pixels are missing.
  bool Ready(const ColorFilter& filter);
  // What is loaded, at the place it is drawn, without loading.
  SpriteBlit Placed();

  std::string folder;
  int32_t index = 0;
  bool actor = false;
  Sprite image;
  // "" or a sub-folder beginning with "/", appended to folder.
  std::string dir;
  // "" shows nothing.
  std::string name;
  // Where motions start from, and where the slot is drawn.
  int32_t base_x = 0, base_y = 0;
  int32_t x = 0, y = 0;

private:
  void LoadImage(const ColorFilter& filter);

  // The alpha spans of image, for the store they were worked out from;
  // holding it keeps a new store from taking its address.
  Image spans_of_;
  AlphaSpans spans_;
};

constexpr int kImagePorts = 11;
constexpr int kScreenWidth = 1280, kScreenHeight = 720;
