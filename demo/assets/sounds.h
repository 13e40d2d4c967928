// The sample game's music, ambience, effects and voices, synthesised and
// written as Ogg Vorbis. Music and ambience carry "LoopStart" / "LoopEnd"
// comments (in samples per channel) for looped playback.
#pragma once
#include <string>

void write_music(const std::string& game);
void write_effects(const std::string& game);
void write_voices(const std::string& game);
