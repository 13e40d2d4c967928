// The SDL audio device (see sdl_sound_output.h).
#include "platform/sdl2/sdl_sound_output.h"

#include <SDL.h>
#include <dlfcn.h>

#include <cstring>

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

}  // namespace

SdlSoundOutput::~SdlSoundOutput() { Close(); }

void SdlSoundOutput::Pull(void* user, uint8_t* stream, int len) {
  auto* self = static_cast<SdlSoundOutput*>(user);
  if (self->idle_) {
    // The previous pull held every voice's end and has gone to the device:
    // nothing is cut off by resting here until a voice starts.
    std::unique_lock lock(self->mutex_);
    self->resting_ = true;
    self->wake_.wait(lock, [self] { return self->closing_ || self->mixer_->Busy(); });
    self->resting_ = false;
    if (self->closing_) {
      std::memset(stream, 0, static_cast<size_t>(len));
      return;
    }
  }
  self->idle_ = !self->mixer_->Render(reinterpret_cast<int16_t*>(stream), len / 4);
}

bool SdlSoundOutput::Open(SoundMixer& mixer, std::string& error) {
  if (device_) return true;
  quiet_alsa();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    error = SDL_GetError();
    return false;
  }
  mixer_ = &mixer;
  idle_ = false;
  closing_ = false;
  SDL_AudioSpec want{};
  want.freq = SoundMixer::kRate;
  want.format = AUDIO_S16SYS;
  want.channels = SoundMixer::kChannels;
  want.samples = static_cast<uint16_t>(period_frames_);
  want.callback = Pull;
  want.userdata = this;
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
  {
    // SDL takes the lock the pull runs under before it stops the thread:
    // a resting pull must return first.
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  wake_.notify_all();
  SDL_CloseAudioDevice(device_);  // returns once the callback has finished
  device_ = 0;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlSoundOutput::Resume() {
  // Under the lock, so a pull between its test and its wait cannot miss it.
  { std::lock_guard lock(mutex_); }
  wake_.notify_all();
}

bool SdlSoundOutput::Resting() {
  std::lock_guard lock(mutex_);
  return resting_;
}
