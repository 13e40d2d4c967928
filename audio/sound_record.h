// The sound record of a save: for music, ambient sound, effects and voice in
// turn, the short-string name of the looping sound, then volume and pan as
// little-endian int32. The game shell's save block calls these two through
// the links it is given at start-up.
#pragma once

class stream_in;
class stream_out;

void save_sound(stream_out& out);
// Stops the story channels, restores their names, volumes and pans, and
// restarts music and ambient sound. A record that ends early raises the
// runtime error, so the load fails without any value from unread memory.
void load_sound(stream_in& in);
