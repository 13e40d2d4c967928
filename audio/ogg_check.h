// What is wrong with a sound file, said in words an author can act on: the
// decoder only reports that it failed.
#pragma once
#include <cstdint>
#include <string>

#include "foundation/stream.h"

// What is wrong with the file from `start` on ("not Ogg Vorbis but MP3 data",
// "cut short at byte N"), or empty when it is a whole Ogg Vorbis stream. Reads
// page headers only, not the audio, and leaves the position anywhere.
std::string check_ogg_file(stream_in& in, int32_t start);
