// The largest picture the readers decode. A file's header may claim any size,
// and a file can hold far fewer bytes than it claims pixels (a deflated
// one-bit PNG, a JPEG padded after its end): bounding by the file's size lets
// a small file take gigabytes. The bound is on what a load holds, not on a
// side: a staff roll of 1280x17000 or a panorama of 17000x300 is a real
// picture. Sides past what a format or its library holds are that reader's
// own refusal.
#pragma once
#include <cstdint>

constexpr int64_t kMaxDecodedBytes = int64_t{256} << 20;

// Raises "picture too large: WxH, N MiB decoded (read are up to 256 MiB
// decoded)", in bytes for a picture whose MiB round to the bound
// ("268468224 bytes ... up to 268435456 bytes (256 MiB)"), before anything is decoded when the picture at four bytes a
// pixel, added to `held_before` bytes that the same load holds already (the
// file's other frames or layers, the decoder's own buffers), is past the
// bound; `held_as` names those bytes in the message.
void check_picture_size(int64_t width, int64_t height, int64_t held_before = 0,
                        const char* held_as = "the file's other pictures");
// The decoded bytes of a picture, saturating past the bound (no overflow for
// any pair of 32-bit sides).
int64_t decoded_bytes(int64_t width, int64_t height);
