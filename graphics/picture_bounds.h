// The largest picture the readers decode. A file's header may claim any size,
// and a file can hold far fewer bytes than it claims pixels (a deflated
// one-bit PNG, a JPEG padded after its end): bounding by the file's size lets
// a small file take gigabytes. No picture of the games this engine runs needs
// more than these.
#pragma once
#include <cstdint>

constexpr int64_t kMaxPictureSide = 16384;
constexpr int64_t kMaxDecodedBytes = int64_t{256} << 20;

// Raises "picture too large: WxH, N MiB decoded (read are up to 16384 pixels
// on a side and 256 MiB)" before anything is decoded when a side or the
// decoded size at four bytes a pixel, added to what the same file decoded
// already (its other frames or layers), is past the bound.
void check_picture_size(int64_t width, int64_t height, int64_t decoded_before = 0);
