// The engine's share of a save: local cells, running scripts, registered records.
#include "shell/save_block.h"

#include <algorithm>
#include <vector>

#include "foundation/error.h"
#include "foundation/little_endian.h"
#include "foundation/stream.h"
#include "graphics/image.h"
#include "shell/game_script.h"
#include "shell/interaction.h"
#include "shell/shell_parts.h"

// The save records' owner in the shell's unit, filled by the program's
// start-up table after the shell's init.
struct SaveRecords {
  std::vector<SaveRecord> records;
};

ShellPart<SaveRecords> make_save_records() { return make_shell_part<SaveRecords>(); }

namespace {

// Forwards every write and remembers whether one came back short, so a full
// disk under any section turns the whole save into a failure.
class checked_out : public stream_out {
public:
  explicit checked_out(stream_out& out) : out_(out) {}
  int32_t size() const override { return out_.size(); }
  int32_t rest() const override { return out_.rest(); }
  int32_t tell() const override { return out_.tell(); }
  void seek(int32_t position) override { out_.seek(position); }
  void skip(int32_t count) override { out_.skip(count); }
  int32_t write(const void* src, int32_t count) override {
    int32_t done = out_.write(src, count);
    if (done != count && count > 0) short_ = true;
    return done;
  }
  bool short_write() const { return short_; }

private:
  stream_out& out_;
  bool short_ = false;
};

const std::vector<SaveRecord>& save_records(const char* operation) {
  return shell_part<SaveRecords>(operation).records;
}

}  // namespace

void write_cells(stream_out& out, std::span<const int32_t> cells) {
  std::vector<uint8_t> bytes(cells.size() * 4);
  for (size_t i = 0; i < cells.size(); ++i) store_le32(&bytes[i * 4], static_cast<uint32_t>(cells[i]));
  out.write(bytes.data(), static_cast<int32_t>(bytes.size()));
}

void register_save_record(const SaveRecord& record) { shell_part<SaveRecords>(__func__).records.push_back(record); }
void clear_save_records() { shell_part<SaveRecords>(__func__).records.clear(); }

void write_save_tag(stream_out& out) {
  uint8_t bytes[4];
  store_le32(bytes, kSaveTag);
  out.write(bytes, 4);
}

void check_save_tag(stream_in& in) {
  uint8_t bytes[4] = {};
  in.read(bytes, 4);
  if (load_le32(bytes) != kSaveTag) fatal_error("無効なセーブデータ");
}

// Cells the stream does not deliver keep their values, as a raw read would.
void read_cells(stream_in& in, std::span<int32_t> cells) {
  std::vector<uint8_t> bytes(cells.size() * 4);
  int32_t got = in.read(bytes.data(), static_cast<int32_t>(bytes.size()));
  for (size_t i = 0; i < cells.size() && static_cast<int32_t>(i * 4 + 4) <= got; ++i)
    cells[i] = static_cast<int32_t>(load_le32(&bytes[i * 4]));
}

bool save_state(stream_out& stream) {
  checked_out out(stream);
  try {
    write_save_tag(out);
    GameScriptI& script = game_script();
    write_cells(out, script.Cells(GameScriptI::Half::kLocal));
    write_save_tag(out);
    script.Save(out);
    for (const SaveRecord& record : save_records(__func__)) {
      write_save_tag(out);
      record.save(out);
    }
  } catch (...) {
    return false;
  }
  if (out.short_write()) log_message("FIO error: %s", stream.name());
  return !out.short_write();
}

bool load_state(stream_in& in) {
  try {
    check_save_tag(in);
    GameScriptI& script = game_script();
    const std::span<const int32_t> live = script.Cells(GameScriptI::Half::kLocal);
    std::vector<int32_t> cells(live.begin(), live.end());
    read_cells(in, cells);
    check_save_tag(in);
    Script::Stack stack = script.Read(in);
    std::vector<std::function<void()>> commits;
    for (const SaveRecord& record : save_records(__func__)) {
      check_save_tag(in);
      commits.push_back(record.read(in));
    }
    // Everything has been read: from here on the save takes over.
    begin_restore();
    script.StoreCells(GameScriptI::Half::kLocal, cells);
    script.Adopt(std::move(stack));
    for (const auto& commit : commits)
      if (commit) commit();
    screen_image().Clear();
    present_screen();
  } catch (...) {
    return false;
  }
  return true;
}
