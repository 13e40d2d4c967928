// The persistent data file "static.sav": global cells and read marks.
#include "shell/static_data.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "foundation/codepage.h"
#include "foundation/error.h"
#include "foundation/file_replace.h"
#include "foundation/file_stream.h"
#include "foundation/file_system.h"
#include "foundation/little_endian.h"
#include "foundation/stream.h"
#include "shell/game_script.h"
#include "shell/save_block.h"
#include "shell/save_folder.h"
#include "shell/shell_parts.h"

// The read marks' owner in the shell's unit: the marks, with the set of the
// script last asked about kept apart.
struct ReadMarkBook {
  ReadMarks marks;
  ReadRuns current_marks;
  std::string current_marks_name;
};

ShellPart<ReadMarkBook> make_read_mark_book() { return make_shell_part<ReadMarkBook>(); }

namespace {

bool same_ignoring_ascii_case(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

void store_current(ReadMarkBook& book) {
  if (!book.current_marks_name.empty()) book.marks[book.current_marks_name] = book.current_marks;
}

void write_run(stream_out& out, const std::string& name, int32_t first, int32_t last) {
  write_string(out, name);
  uint8_t bytes[4];
  store_le32(bytes, static_cast<uint32_t>(first));
  out.write(bytes, 4);
  store_le32(bytes, static_cast<uint32_t>(last));
  out.write(bytes, 4);
}

bool read_position(stream_in& in, int32_t& value) {
  uint8_t bytes[4];
  if (in.read(bytes, 4) != 4) return false;
  value = static_cast<int32_t>(load_le32(bytes));
  return true;
}

int64_t span_of(int64_t first, int64_t last) { return last - first + 1; }

}  // namespace

bool ReadRuns::insert(int32_t position) {
  auto next = runs_.upper_bound(position);
  auto prev = next == runs_.begin() ? runs_.end() : std::prev(next);
  if (prev != runs_.end() && prev->second >= position) return false;
  // 64-bit, so nothing joins across the ends of the range.
  bool joins_prev = prev != runs_.end() && int64_t(prev->second) + 1 == position;
  bool joins_next = next != runs_.end() && int64_t(position) + 1 == next->first;
  if (joins_prev && joins_next) {
    prev->second = next->second;
    runs_.erase(next);
  } else if (joins_prev) {
    prev->second = position;
  } else if (joins_next) {
    int32_t last = next->second;
    runs_.emplace_hint(runs_.erase(next), position, last);
  } else {
    runs_.emplace_hint(next, position, position);
  }
  ++size_;
  return true;
}

void ReadRuns::insert_run(int32_t first, int32_t last) {
  auto it = runs_.upper_bound(first);
  if (it != runs_.begin() && int64_t(std::prev(it)->second) + 1 >= first) --it;
  while (it != runs_.end() && it->first <= int64_t(last) + 1) {
    first = std::min(first, it->first);
    last = std::max(last, it->second);
    size_ -= span_of(it->first, it->second);
    it = runs_.erase(it);
  }
  runs_.emplace_hint(it, first, last);
  size_ += span_of(first, last);
}

bool ReadRuns::contains(int32_t position) const {
  auto next = runs_.upper_bound(position);
  return next != runs_.begin() && std::prev(next)->second >= position;
}

ReadMarks read_marks() {
  const ReadMarkBook& book = shell_part<ReadMarkBook>(__func__);
  ReadMarks marks = book.marks;
  if (!book.current_marks_name.empty()) marks[book.current_marks_name] = book.current_marks;
  return marks;
}

void clear_read_marks() {
  ReadMarkBook& book = shell_part<ReadMarkBook>(__func__);
  book.marks.clear();
  book.current_marks.clear();
  book.current_marks_name.clear();
}

bool is_readed(const std::string& name, int32_t position) {
  ReadMarkBook& book = shell_part<ReadMarkBook>(__func__);
  if (!same_ignoring_ascii_case(name, book.current_marks_name)) {
    store_current(book);
    book.current_marks = book.marks[name];
    book.current_marks_name = name;
  }
  return !book.current_marks.insert(position);
}

void write_read_marks(stream_out& out) {
  ReadMarkBook& book = shell_part<ReadMarkBook>(__func__);
  store_current(book);
  for (const auto& [name, runs] : book.marks) {
    if (name.empty()) continue;
    for (const auto& [first, last] : runs) write_run(out, name, first, last);
  }
  write_string(out, std::string());
}

// A run of any span costs one node in memory, so the reader takes whatever
// span the writer wrote (a game may mark every position it likes); only the
// file's size bounds the work.
void read_read_marks(stream_in& in) {
  ReadMarks& marks = shell_part<ReadMarkBook>(__func__).marks;
  int32_t kept = 0;
  // The writer always ends with the empty name: a stream that ends first was
  // cut, and the log says what of it was kept and what was lost.
  const auto cut_short = [&](const std::string& broken) {
    log_message("%s: ends early at byte %d, without its end mark: %d read-mark runs kept; %s lost",
                in.name(), in.tell(), kept, broken.c_str());
  };
  while (in.rest() > 0) {
    const int32_t before = in.rest();
    std::string name = read_string(in);
    if (name.empty()) return;
    if (before - in.rest() != 1 + static_cast<int32_t>(name.size()))
      return cut_short("a run broken off inside its name, and any after it,");
    int32_t first, last;
    if (!read_position(in, first) || !read_position(in, last))
      return cut_short("the run of \"" + name + "\" broken off there, and any after it,");
    if (first > last) continue;
    // A damaged file may repeat or overlap runs; they load as their union.
    marks[name].insert_run(first, last);
    ++kept;
  }
  cut_short("any runs after them");
}

void write_static_data(stream_out& out) {
  write_save_tag(out);
  write_cells(out, game_script().Cells(GameScriptI::Half::kGlobal));
  write_save_tag(out);
  write_read_marks(out);
}

void read_static_data(stream_in& in) {
  check_save_tag(in);
  GameScriptI& script = game_script();
  const std::span<const int32_t> live = script.Cells(GameScriptI::Half::kGlobal);
  std::vector<int32_t> cells(live.begin(), live.end());
  read_cells(in, cells);
  script.StoreCells(GameScriptI::Half::kGlobal, cells);
  check_save_tag(in);
  read_read_marks(in);
}

void load_static_data() {
  try {
    std::string path = save_path("static.sav");
    // Left by a run killed while it replaced the file.
    remove_stale_replacements(path);
    if (!file_exists(path)) return;
    file_in in(path);
    read_static_data(in);
  } catch (...) {
  }
}

bool save_static_data() {
  if (nowhere_to_save()) return true;
  std::string path;
  try {
    path = save_path("static.sav");
    file_replace out(path);
    write_static_data(out);
    out.commit();
    return true;
  } catch (...) {
    const std::string where = path.empty() ? std::string("static.sav") : utf8_to_cp932(system_path(path));
    log_message("%s: not saved: the read marks and global cells of this run are lost", where.c_str());
    return false;
  }
}
