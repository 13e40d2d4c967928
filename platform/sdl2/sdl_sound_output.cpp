// The SDL audio device (see sdl_sound_output.h).
#include "platform/sdl2/sdl_sound_output.h"

#include <SDL.h>
#include <dlfcn.h>

#include "platform/sound_mixer.h"

namespace {

void quiet(const char*, int, const char*, int, const char*, ...) {}

// libasound writes its own errors to stderr, eight lines on a machine
// without a sound card, before SDL's ALSA driver fails with the reason we
// log. SDL loads the library at run time; loaded here first and kept, its
// handler is ours. Only this back end uses ALSA.
void quiet_alsa() {
  static const bool done = [] {
    void* library = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    auto set = library ? reinterpret_cast<int (*)(Handler)>(dlsym(library, "snd_lib_error_set_handler")) : nullptr;
    return set && set(quiet) == 0;
  }();
  (void)done;
}

void SDLCALL pull(void* user, Uint8* stream, int len) {
  static_cast<SoundMixer*>(user)->Render(reinterpret_cast<int16_t*>(stream), len / 4);
}

}  // namespace

SdlSoundOutput::~SdlSoundOutput() { Close(); }

bool SdlSoundOutput::Open(SoundMixer& mixer, std::string& error) {
  if (device_) return true;
  quiet_alsa();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    error = SDL_GetError();
    return false;
  }
  SDL_AudioSpec want{};
  want.freq = SoundMixer::kRate;
  want.format = AUDIO_S16SYS;
  want.channels = SoundMixer::kChannels;
  want.samples = 1024;
  want.callback = pull;
  want.userdata = &mixer;
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
  if (!device_) {
    error = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

void SdlSoundOutput::Close() {
  if (!device_) return;
  SDL_CloseAudioDevice(device_);  // returns once the callback has finished
  device_ = 0;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}
