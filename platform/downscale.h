// Area-average reduction of a 32-bit image into a smaller one, in 8.8 fixed
// point (the small window's 1280x720 to 1024x576 among other sizes).
#pragma once

class Image;

// Fills dst (its size already set) from src; alpha becomes 255. False, with
// nothing written, unless both have 4 bytes per pixel and pixels to read.
bool downscale_image(Image& dst, const Image& src);
