// Audio: Ogg Vorbis sounds with loop points and the sound lock.
//   sound.h          SoundLoader (the decoder interface) and Sound (source + decoder)
//   sound_ogg.h      SoundOGG over libvorbisfile, with exact looping
//   sound_section.h  sound_section, the one recursive lock of all sound state
//   sound_resource.h load_sound_resource: a sound found by folder and name
#pragma once
#include "audio/sound.h"
#include "audio/sound_ogg.h"
#include "audio/sound_resource.h"
#include "audio/sound_section.h"
