// The stage's eleven image slots, the actor drawing order, the colour filter
// for actor images, and the composition of the stage into an image.
//   slot 0      "visual": full-screen picture drawn over everything
//   slot 1      background, drawn first
//   slots 2-10  actors 1 to 9, drawn in the order of active_ports
// Actors are placed from the screen centre (640, 360) and, without an offset
// of their own, anchored at their bottom centre; slots 0 and 1 from the
// top-left corner.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "graphics/blit.h"
#include "graphics/image.h"

class ImagePort {
public:
  // Gives the slot a new image name; assigning slot 0 or 1 empties the whole
  // stage first. Calls the script hook "OnImageAssign" with the name.
  void Assign(const char* name);
  // Empties the slot; on slot 0 or 1 every slot and the filter pair.
  void Clear();
  // Loads the image when it is missing and draws it.
  void Draw(Image& target);
  // Named, and a load tried when the pixels are missing.
  bool Ready();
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
  void Empty();
  void LoadImage();

  // The alpha spans of image, for the store they were worked out from;
  // holding it keeps a new store from taking its address.
  Image spans_of_;
  AlphaSpans spans_;
};

constexpr int kImagePorts = 11;
constexpr int kScreenWidth = 1280, kScreenHeight = 720;

std::array<ImagePort, kImagePorts>& image_ports();
// The actor stacking order: first drawn first (bottom). Plain pointers into
// image_ports(); duplicates are allowed.
std::vector<ImagePort*>& active_ports();
// An order waiting for the next commit_stage.
std::vector<ImagePort*>& pending_ports();
// 0x00RRGGBB, added then subtracted with saturation when an actor image loads.
struct ColorFilter {
  int32_t add = 0, sub = 0;
};
ColorFilter& color_filter();

// Every entry of port removed from the list.
void remove_port(std::vector<ImagePort*>& list, ImagePort* port);

void draw_actor_list(Image& target);
// Clears target, then the background, the actors and the visual slot.
void compose_stage(Image& target);
// The same without the actors.
void compose_stage_base(Image& target);
// "AssignImage": a name beginning with "B" goes to the background, any other
// to the visual slot, after the stage has been emptied.
void assign_stage_image(const char* name);
void clear_stage();
void set_color_filter(int32_t add, int32_t sub);
