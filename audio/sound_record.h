// The sound record of a save: for music, ambient sound, effects and voice in
// turn, the short-string name of the looping sound, then volume and pan as
// little-endian int32. The game shell's save block calls these two through
// the links it is given at start-up.
#pragma once
#include <functional>

class stream_in;
class stream_out;

void save_sound(stream_out& out);
// Reads the record; what it returns stops the story channels, restores their
// names, volumes and pans, and restarts music and ambient sound. A record
// that ends early raises the runtime error and nothing changes.
std::function<void()> read_sound(stream_in& in);
inline void load_sound(stream_in& in) { read_sound(in)(); }
