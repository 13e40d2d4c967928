// The three full-screen pictures every transition shares: the scene before
// ("from"), the scene after ("to", also shake's and flash's copy of the
// stage) and the wipe mask, which is never cleared: each mask is drawn over
// what earlier ones left. The view's unit gives them 1280 x 720 zeroed
// pixels of 4 bytes at its init and releases them at its exit.
#pragma once
#include "graphics/image.h"

constexpr int kViewWidth = 1280, kViewHeight = 720;

// The view unit's pictures; asking before its init or after its exit is a
// logic error.
Image& from_image();
Image& to_image();
Image& mask_image();
// Both hold pixels of the same byte size (and so may be copied or blended
// one onto the other).
bool same_size(const Image& a, const Image& b);
