// The SDL audio device (see sdl_sound_output.h).
#include "platform/sdl2/sdl_sound_output.h"

#include <SDL.h>

#include "platform/sound_mixer.h"

namespace {

void SDLCALL pull(void* user, Uint8* stream, int len) {
  static_cast<SoundMixer*>(user)->Render(reinterpret_cast<int16_t*>(stream), len / 4);
}

}  // namespace

SdlSoundOutput::~SdlSoundOutput() { Close(); }

bool SdlSoundOutput::Open(SoundMixer& mixer, std::string& error) {
  if (device_) return true;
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
