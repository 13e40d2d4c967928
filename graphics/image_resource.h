// Resource loaders for pictures: images and sprites try "png", then "jpg",
// frame sets "mng", then "psd", each then the bare name. A sprite asked for
// without an extension takes the alpha of its mask image, the name followed
// by "_", when there is one.
#pragma once
#include "graphics/image.h"

bool load_image_resource(Image& image, const char* folder, const char* name);
bool load_sprite_resource(Sprite& sprite, const char* folder, const char* name);
// Loads into the caller's frame set itself, which is emptied before reading.
bool load_frames_resource(Frames& frames, const char* folder, const char* name);

// When both are 32-bit and of one size: the mask's blue bytes become the
// sprite's alpha (in place, in the store the sprite shares), the alpha flag is
// set and a zero x or y of the sprite takes the mask's. Otherwise nothing.
void merge_alpha_mask(Sprite& sprite, const Sprite& mask);
