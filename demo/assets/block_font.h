// Capital letters of a 5 x 7 block font, for the few labels the pictures
// carry (button names, the title); the engine's own text needs a system font,
// which the generator does not want to depend on.
#pragma once
#include <string>

#include "demo/assets/canvas.h"

// Width in pixels of `text` drawn with cells of `cell` pixels.
float block_text_width(const std::string& text, float cell);
// Draws `text` (A-Z and blanks) with its top-left corner at (x, y).
void draw_block_text(Canvas& canvas, const std::string& text, float x, float y, float cell, const Color& c);
