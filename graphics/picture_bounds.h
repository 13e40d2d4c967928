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

// A sprite's mask is decoded while its picture is held: a scope made with the
// picture's decoded bytes counts them in every check of the same thread until
// it ends, named as `held_as`.
class picture_held_scope {
 public:
  picture_held_scope(int64_t bytes, const char* held_as);
  ~picture_held_scope();
  picture_held_scope(const picture_held_scope&) = delete;
  picture_held_scope& operator=(const picture_held_scope&) = delete;

 private:
  int64_t bytes_;
  const char* held_as_;
};
// What the live scopes hold.
int64_t bytes_held_by_load();

// Raises "picture too large: WxH, N MiB decoded (read are up to 256 MiB
// decoded)", in bytes for a picture whose MiB round to the bound
// ("268468224 bytes ... up to 268435456 bytes (256 MiB)"), before anything is decoded when the picture at four bytes a
// pixel, added to `held_before` bytes that the same load holds already (the
// file's other frames or layers, the decoder's own buffers) and to those of
// the live picture_held_scope, is past the bound; `held_as` names those bytes
// in the message.
void check_picture_size(int64_t width, int64_t height, int64_t held_before = 0,
                        const char* held_as = "the file's other pictures");
// The decoded bytes of a picture, saturating past the bound (no overflow for
// any pair of 32-bit sides).
int64_t decoded_bytes(int64_t width, int64_t height);

// A progressive JPEG decodes each of its scans over the whole picture: the
// work grows with the scans, not with the file's bytes. Common encoders write
// some ten (libjpeg's progressive default 10, mozjpeg and jpegli under 20); a
// file that refines every coefficient of every colour bit by bit, the most a
// valid script can hold, has about 2,090. Past this many the file is refused.
constexpr int kMaxJpegScans = 256;
// The decoding work a progressive JPEG's scans may ask, in passes over the
// whole picture; see jpeg.cpp. Real encoders' scripts go 2 to 15 times.
constexpr int kMaxJpegPasses = 64;

// Asked often while a picture decodes (every JPEG row of blocks, every PNG
// read); true stops the decode with kDecodeStopped. The program installs
// its close check here, so that a close is not kept waiting by a long decode;
// none by default.
using decode_stop_check = bool (*)();
void set_decode_stop_check(decode_stop_check check);
bool decode_should_stop();
inline constexpr char kDecodeStopped[] = "decoding stopped: the game is closing";
