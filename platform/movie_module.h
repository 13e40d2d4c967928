// The movie back end as a module of its own, opened from the program's folder
// the first time a game plays a movie: the program starts without the
// decoder's libraries and runs on without them.
#pragma once
#include <memory>
#include <string>

#include "platform/video.h"

// The module's file name and the entry point it exports: a function that
// returns the module's MovieOpener. The name carries the interface's version
// so that a module of another build is refused, not called.
#define TAVI_MOVIE_MODULE "tavi-movie.so"
#define TAVI_MOVIE_ENTRY "tavi_movie_opener_1"
using MovieModuleEntry = MovieOpener (*)();

// A MovieOpener that loads the module on first use and forwards to it.
// Without the module (or the libraries it needs) every movie fails with
// "XVideo::Play" and a logged line naming the module and the loader's reason.
std::unique_ptr<Movie> open_module_movie(const std::string& path, int32_t width, int32_t height);
