// The resource loader for sounds: tries "ogg", then the bare name, and opens
// the sound on what it finds without decoding anything.
#pragma once
#include "audio/sound.h"

// False, with the sound as it was, when nothing is found.
bool load_sound_resource(Sound& sound, const char* folder, const char* name);
