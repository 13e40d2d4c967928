// The sample game's pictures, each written as a PNG under the game folder.
#pragma once
#include <string>

#include "demo/assets/canvas.h"

// image/back: four 1280 x 720 opaque backgrounds with distinct colours.
void write_backgrounds(const std::string& game);
// image/actor: two figures, two looks each, 360 x 600 with alpha.
void write_actors(const std::string& game);
// image/visual: the event picture, the message window and the menu panel.
void write_visuals(const std::string& game);
// image/mask: grey ramps for the wipes.
void write_masks(const std::string& game);
// The title's buttons as a layered PSD (system/, where spot maps load from,
// and image/visual/).
void write_title_menu(const std::string& game);

// A small deterministic generator for scattered details (stars, rain).
class Scatter {
public:
  explicit Scatter(uint32_t seed) : state_(seed) {}
  // Uniform in [0, 1).
  float Next();

private:
  uint32_t state_;
};
