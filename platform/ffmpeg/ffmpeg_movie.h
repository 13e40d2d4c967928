// Movies over FFmpeg: a worker demuxes and decodes, scales pictures to the
// requested size and writes the sound, resampled to 44.1 kHz stereo, into a
// ring buffer of the mixer whose play count is the movie's clock.
#pragma once
#include <memory>
#include <string>

#include "platform/video.h"

// The MovieOpener of this back end; raises "XVideo::Play" (line 108) when
// the file cannot be opened or holds neither pictures nor sound.
std::unique_ptr<Movie> open_ffmpeg_movie(const std::string& path, int32_t width, int32_t height);
