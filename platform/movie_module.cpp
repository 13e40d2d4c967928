// The movie module's loader (see movie_module.h).
#include "platform/movie_module.h"

#include <dlfcn.h>

#include "foundation/error.h"
#include "foundation/file_system.h"
#include "foundation/path.h"

namespace {

constexpr uint32_t kNoPlayer = 0x80040154;  // "class not registered"

struct Loaded {
  bool tried = false;
  MovieOpener opener = nullptr;
  std::string failure;
};

// Once per run: a missing module is not looked for again at every movie.
Loaded& load() {
  static Loaded loaded;
  if (loaded.tried) return loaded;
  loaded.tried = true;
  const std::string file = system_path(join_path(path_directory(exe_path()), TAVI_MOVIE_MODULE));
  // The module stays loaded to the end: its worker threads and the movies it
  // made must never outlive its code.
  void* module = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    const char* why = dlerror();
    loaded.failure = why ? why : file;
    return loaded;
  }
  auto entry = reinterpret_cast<MovieModuleEntry>(dlsym(module, TAVI_MOVIE_ENTRY));
  if (!entry) {
    loaded.failure = file + ": no " TAVI_MOVIE_ENTRY;
    return loaded;
  }
  loaded.opener = entry();
  return loaded;
}

}  // namespace

std::unique_ptr<Movie> open_module_movie(const std::string& path, int32_t width, int32_t height) {
  const Loaded& loaded = load();
  if (!loaded.opener) {
    log_message("movie player not loaded: %s", loaded.failure.c_str());
    windows_error_text_at("XVideo::Play", 41, kNoPlayer, "no movie player");
  }
  return loaded.opener(path, width, height);
}
