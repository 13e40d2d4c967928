// The engine's share of a save file: the script host's local variable cells,
// its running scripts and the records other units register at start-up
// (sound, stage), each behind the engine tag. Scripts place the block inside
// their own files.
#pragma once
#include <cstdint>
#include <functional>
#include <span>

class stream_in;
class stream_out;

// A unit's section of the block, saved and loaded in registration order.
// Loading is in two steps: `read` reads and checks the record without
// touching the game (raising on damage) and returns what puts it into force,
// run only once every record of the block has been read. The units that own
// records sit above the shell, so none registers its own: the program's
// start-up table registers them all, in one row ("save records"), into the
// running shell's unit, whose exit forgets them.
struct SaveRecord {
  const char* name;
  void (*save)(stream_out&);
  std::function<void()> (*read)(stream_in&);
};
void register_save_record(const SaveRecord& record);
void clear_save_records();

constexpr uint32_t kSaveTag = 0x49564154;  // "TAVI" as little-endian bytes
void write_save_tag(stream_out& out);
// Raises "無効なセーブデータ" unless the next four bytes are the tag.
void check_save_tag(stream_in& in);

// Cells as raw little-endian 32-bit integers, one read or write for all.
// Cells the stream does not deliver keep their values.
void write_cells(stream_out& out, std::span<const int32_t> cells);
void read_cells(stream_in& in, std::span<int32_t> cells);

// True when every part was written in full; false after any failure or short
// write (what was written before it stays in the stream).
bool save_state(stream_out& out);
// Reads and checks the whole block first; only then raises the interrupt
// flag (so every waiting loop ends), puts cells, scripts and records into
// force and presents a cleared screen. A block that fails to read changes
// nothing and gives false.
bool load_state(stream_in& in);
