// A layered PSD writer (8-bit RGB, PackBits channels): the engine reads PSD but
// writes none, and the title's spot map needs named, placed layers.
#pragma once
#include <string>
#include <vector>

#include "graphics/image.h"

struct PsdLayer {
  std::string name;
  Image pixels;  // depth 4, B, G, R, A
  int x = 0, y = 0;
};

// `composite` (depth 4) gives the document's size and its merged picture.
void write_layered_psd(const std::string& path, const Image& composite, const std::vector<PsdLayer>& layers);
