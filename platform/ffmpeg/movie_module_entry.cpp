// The entry point of the movie module built from the FFmpeg back end.
#include "platform/ffmpeg/ffmpeg_movie.h"
#include "platform/movie_module.h"

extern "C" __attribute__((visibility("default"))) MovieOpener tavi_movie_opener_1() { return open_ffmpeg_movie; }
