// The persistent data file "static.sav": the global variable cells and the
// read marks (for each script name, the positions its scripts reported as
// read). Read once at start-up, written once at shutdown.
#pragma once
#include <cstdint>
#include <map>
#include <string>

class stream_in;
class stream_out;

// A set of positions kept as disjoint runs that never touch, so a long run of
// read lines costs one node however many positions it covers.
class ReadRuns {
public:
  using Runs = std::map<int32_t, int32_t>;  // first -> last, both inside
  // True when position was not there before.
  bool insert(int32_t position);
  // Adds first..last (first <= last), joining any runs it overlaps or touches.
  void insert_run(int32_t first, int32_t last);
  bool contains(int32_t position) const;
  // The number of positions.
  int64_t size() const { return size_; }
  bool empty() const { return runs_.empty(); }
  void clear() {
    runs_.clear();
    size_ = 0;
  }
  Runs::const_iterator begin() const { return runs_.begin(); }
  Runs::const_iterator end() const { return runs_.end(); }
  bool operator==(const ReadRuns& other) const { return runs_ == other.runs_; }

private:
  Runs runs_;
  int64_t size_ = 0;
};

// Keys compare as unsigned bytes, the shorter first on a common prefix.
using ReadMarks = std::map<std::string, ReadRuns>;
// A copy of the running shell's marks, the current script's set with them.
ReadMarks read_marks();
// Empties the marks, the current set and its name (the tests' fresh start).
void clear_read_marks();

// True when position had been recorded for name before; records it.
bool is_readed(const std::string& name, int32_t position);

// Runs of consecutive positions, each with its name, then one zero byte.
void write_read_marks(stream_out& out);
// Until the empty name or the end of the stream. A stream that ends before
// the empty name was cut: the runs before the cut stay, a run broken off by
// it is dropped, and one log line says so. A run of any span loads, up to
// the whole 32-bit range: it costs one node, as it did when it was written.
void read_read_marks(stream_in& in);

// The whole file over a stream; raise on a wrong tag.
void write_static_data(stream_out& out);
void read_static_data(stream_in& in);

// "static.sav" in the save folder. Neither raises; the failures are logged.
// Writing replaces the file only once the new one is complete on disk; false
// when it could not, after a log line that says what was lost and where.
// With nowhere to save, which the game said at start, nothing is tried.
void load_static_data();
bool save_static_data();
