// The stage's share of the save state: the filter pair, each slot's name,
// sub-folder and base position, and the actor drawing order, ended by a 0.
// Pixels are not stored; a restored slot reloads its image when drawn.
#pragma once
#include <functional>

class stream_in;
class stream_out;

// Finishes every action first, so the record holds the resting stage.
void save_stage(stream_out& out);
// Reads the whole record; what it returns rebuilds the stage from it. A short
// or damaged record raises "セーブデータが壊れている" and the stage stays.
std::function<void()> read_stage(stream_in& in);
inline void load_stage(stream_in& in) { read_stage(in)(); }
