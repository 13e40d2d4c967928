#include "shell/static_data.h"

#include <cstring>

#include "foundation/error.h"
#include "foundation/file_replace.h"
#include "foundation/file_stream.h"
#include "foundation/file_system.h"
#include "foundation/little_endian.h"
#include "foundation/stream.h"
#include "shell/save_block.h"
#include "shell/save_folder.h"

namespace {

constexpr size_t kGlobalCells = 2000;
// Far beyond any run a game writes, small enough that a damaged file cannot
// stall start-up or fill memory.
constexpr int64_t kMaxRunSpan = 1000000;
constexpr int64_t kMaxMarks = 4000000;

ReadMarks marks;
std::set<int32_t> current_marks;
std::string current_marks_name;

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

void store_current() {
  if (!current_marks_name.empty()) marks[current_marks_name] = current_marks;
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

std::span<int32_t> global_cells() {
  std::span<int32_t> cells = save_host().cells;
  if (cells.size() < kGlobalCells) logic_error_at("static data", 1);
  return cells.first(kGlobalCells);
}

}  // namespace

ReadMarks& read_marks() { return marks; }

void clear_read_marks() {
  marks.clear();
  current_marks.clear();
  current_marks_name.clear();
}

bool is_readed(const std::string& name, int32_t position) {
  if (!same_ignoring_ascii_case(name, current_marks_name)) {
    store_current();
    current_marks = marks[name];
    current_marks_name = name;
  }
  return !current_marks.insert(position).second;
}

void write_read_marks(stream_out& out) {
  store_current();
  for (const auto& [name, positions] : marks) {
    if (name.empty() || positions.empty()) continue;
    auto it = positions.begin();
    int32_t first = *it, last = *it;
    for (++it; it != positions.end(); ++it) {
      if (static_cast<int64_t>(*it) != static_cast<int64_t>(last) + 1) {
        write_run(out, name, first, last);
        first = *it;
      }
      last = *it;
    }
    write_run(out, name, first, last);
  }
  write_string(out, std::string());
}

void read_read_marks(stream_in& in) {
  int64_t total = 0;
  while (in.rest() != 0) {
    std::string name = read_string(in);
    if (name.empty()) return;
    int32_t first, last;
    if (!read_position(in, first) || !read_position(in, last)) return;
    int64_t span = static_cast<int64_t>(last) - first + 1;
    if (span <= 0) continue;
    total += span;
    if (span > kMaxRunSpan || total > kMaxMarks) {
      log_message("無効なセーブデータ");
      return;
    }
    std::set<int32_t>& set = marks[name];
    // 64-bit counter, so a run ending at the largest position stops there.
    for (int64_t p = first; p <= last; ++p) set.insert(set.end(), static_cast<int32_t>(p));
  }
}

void write_static_data(stream_out& out) {
  write_save_tag(out);
  write_cells(out, global_cells());
  write_save_tag(out);
  write_read_marks(out);
}

void read_static_data(stream_in& in) {
  check_save_tag(in);
  read_cells(in, global_cells());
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

void save_static_data() {
  try {
    file_replace out(save_path("static.sav"));
    write_static_data(out);
    out.commit();
  } catch (...) {
  }
}
