// Audio: Ogg Vorbis sounds with loop points, the ports that play them, the
// five sound channels, their story commands and the sound record of saves.
//   sound.h          SoundLoader (the decoder interface) and Sound (source + decoder)
//   sound_ogg.h      SoundOGG over libvorbisfile, with exact looping
//   ogg_check.h      (private) what is wrong with a sound file, in an author's words
//   sound_section.h  sound_section, the one recursive lock of all sound state
//   sound_resource.h load_sound_resource: a sound found by folder and name
//   fader.h          Fader, a value ramped over time
//   sound_port.h     SoundPort, static and streamed ports, the sound thread
//   sound_channels.h the five channels, category volumes, channel operations
//   sound_command.h  the "bgm", "env", "se", "voice" and "sound" commands
//   sound_record.h   save_sound / load_sound
//   audio_module.h   the unit's start-up and exit
#pragma once
#include "audio/audio_module.h"
#include "audio/fader.h"
#include "audio/sound.h"
#include "audio/sound_channels.h"
#include "audio/sound_command.h"
#include "audio/sound_ogg.h"
#include "audio/sound_port.h"
#include "audio/sound_record.h"
#include "audio/sound_resource.h"
#include "audio/sound_section.h"
