// The movie module's loader (see movie_module.h).
#include "platform/movie_module.h"

#include <dlfcn.h>
#include <elf.h>

#include <cstdio>
#include <cstring>

#include "foundation/error.h"
#include "foundation/file_system.h"
#include "foundation/path.h"
#include "platform/installed.h"

namespace {

constexpr uint32_t kNoPlayer = 0x80040154;  // "class not registered"

// The loader maps the file's segments as they are: one that reaches past a
// cut file's end faults (SIGBUS) inside dlopen, which has no error to give.
// So the segments are checked against the file's length first; "" when they
// fit, else the reason.
std::string cut_short(const std::string& file) {
  FILE* f = std::fopen(file.c_str(), "rb");
  if (!f) return "";  // dlopen says why
  long size = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
  std::rewind(f);
  const auto fits = [&](uint64_t offset, uint64_t length) {
    return size >= 0 && offset <= uint64_t(size) && length <= uint64_t(size) - offset;
  };
  Elf64_Ehdr header{};
  bool cut = std::fread(&header, sizeof header, 1, f) != 1;
  // Another kind of file is dlopen's to refuse, with its own words.
  const bool elf64 = !cut && std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 &&
                     header.e_ident[EI_CLASS] == ELFCLASS64 && header.e_phentsize == sizeof(Elf64_Phdr);
  if (elf64) cut = !fits(header.e_phoff, uint64_t(header.e_phnum) * sizeof(Elf64_Phdr));
  for (uint16_t i = 0; elf64 && !cut && i < header.e_phnum; ++i) {
    Elf64_Phdr segment{};
    cut = std::fseek(f, long(header.e_phoff + i * sizeof segment), SEEK_SET) != 0 ||
          std::fread(&segment, sizeof segment, 1, f) != 1 || !fits(segment.p_offset, segment.p_filesz);
  }
  std::fclose(f);
  if (!cut) return "";
  char text[96];
  std::snprintf(text, sizeof text, ": the file is cut short (%ld bytes)", size);
  return file + text;
}

MovieModule& load() {
  MovieModule& loaded = installed().movie_module;
  if (loaded.tried) return loaded;
  loaded.tried = true;
  const std::string file = system_path(join_path(path_directory(exe_path()), TAVI_MOVIE_MODULE));
  loaded.failure = cut_short(file);
  if (!loaded.failure.empty()) return loaded;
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
  const MovieModule& loaded = load();
  if (!loaded.opener) {
    log_message("movie player not loaded: %s", loaded.failure.c_str());
    windows_error_text_at("XVideo::Play", 41, kNoPlayer, "no movie player");
  }
  return loaded.opener(path, width, height);
}
