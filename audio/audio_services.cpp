/*
 * Holds the default answers behind the audio service interface and the switch that installs
 * another: audio_services() hands back the installed object, else a built-in default that never
 * skips or restores, records nothing, asks get_config and sleeps.
 */
#include "audio/audio_services.h"

#include <time.h>

#include "sqbind/squat.h"

bool AudioServices::InSkip() { return false; }
bool AudioServices::InRestore() { return false; }
void AudioServices::AccessFlag(const std::string&) {}
int32_t AudioServices::GetConfig(const char* key) { return get_config(key); }
void AudioServices::Sleep(int32_t ms) {
  // Splits milliseconds into seconds and nanoseconds, e.g. 1500 ms gives {1, 500000000}.
  timespec t{ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&t, nullptr);
}

namespace {
// A subclass is needed because the base destructor is protected, so no AudioServices object can be
// made directly.
class DefaultServices : public AudioServices {};
DefaultServices default_services;
AudioServices* installed = nullptr;
}  // namespace

void set_audio_services(AudioServices* services) { installed = services; }
// Nothing installed, or null installed, falls back to the default.
AudioServices& audio_services() { return installed ? *installed : default_services; }
