// What is wrong with a sound file, said in words an author can act on: the
// decoder only reports that it failed.
#pragma once
#include <cstdint>
#include <string>

#include "foundation/stream.h"

// What is wrong with the file from `start` on ("not Ogg Vorbis but MP3 data",
// "cut short at byte N"), or empty when it is a whole Ogg Vorbis stream or
// chain. What stands before the first page or after a stream's end (tags,
// padding) is passed over, as libvorbisfile does. Reads page headers, and a
// stream's last page whole where data follows it; leaves the position anywhere.
std::string check_ogg_file(stream_in& in, int32_t start);
