// The resource loaders for images, sprites and frame sets (see image_resource.h).
#include "graphics/image_resource.h"

#include <string>

#include "foundation/path.h"
#include "foundation/text.h"
#include "graphics/picture_bounds.h"
#include "pack/pack_storage.h"

namespace {

const strings& picture_extensions() {
  static const strings list{"png", "jpg"};
  return list;
}

}  // namespace

bool load_image_resource(Image& image, const char* folder, const char* name) {
  pack_in in;
  if (!open_resource(in, folder, name, picture_extensions())) return false;
  load_image(image, in);
  return true;
}

bool load_sprite_resource(Sprite& sprite, const char* folder, const char* name) {
  {
    pack_in in;
    if (!open_resource(in, folder, name, picture_extensions())) return false;
    load_sprite(sprite, in);
  }
  // A name given with an extension means exactly that file: no mask.
  if (!path_extension(name).empty()) return true;
  const std::string mask_name = std::string(name) + "_";
  pack_in in;
  if (!open_resource(in, folder, mask_name.c_str(), picture_extensions())) return true;
  // The picture is held while its mask decodes: the bound is on both.
  picture_held_scope held(decoded_bytes(sprite.Width(), sprite.Height()), "the picture it masks");
  Sprite mask;
  load_sprite(mask, in);
  merge_alpha_mask(sprite, mask);
  return true;
}

bool load_frames_resource(Frames& frames, const char* folder, const char* name) {
  pack_in in;
  if (!open_resource(in, folder, name, strings{"mng", "psd"})) return false;
  frames.Load(in);
  return true;
}

void merge_alpha_mask(Sprite& sprite, const Sprite& mask) {
  if (sprite.Width() != mask.Width() || sprite.Height() != mask.Height() || sprite.Depth() != 4 ||
      mask.Depth() != 4)
    return;
  if (sprite.x == 0) sprite.x = mask.x;
  if (sprite.y == 0) sprite.y = mask.y;
  sprite.alpha = true;
  uint8_t* pixels = sprite.Data();
  const uint8_t* blue = mask.Data();
  const int32_t count = mask.Size() / 4;
  for (int32_t i = 0; i < count; ++i) pixels[4 * i + 3] = blue[4 * i];
}
