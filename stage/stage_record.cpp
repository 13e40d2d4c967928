// The stage's record of a save: filter, slots and order (see stage_record.h).
#include "stage/stage_record.h"

#include <string>
#include <vector>

#include "foundation/error.h"
#include "foundation/little_endian.h"
#include "foundation/stream.h"
#include "stage/stage_module.h"

namespace {

[[noreturn]] void damaged() { fatal_error("セーブデータが壊れている"); }

void put(stream_out& out, const void* bytes, int32_t count) {
  if (out.write(bytes, count) != count) runtime_error_at("save_stage", __LINE__);
}

void put_i32(stream_out& out, int32_t value) {
  uint8_t bytes[4];
  store_le32(bytes, static_cast<uint32_t>(value));
  put(out, bytes, 4);
}

void put_string(stream_out& out, const std::string& text) {
  const int32_t length = text.size() < 255 ? int32_t(text.size()) : 255;
  if (write_string(out, text) != length) runtime_error_at("save_stage", __LINE__);
}

// Every read must deliver all it asks for: nothing is made up from bytes that
// were not there.
void get(stream_in& in, void* bytes, int32_t count) {
  if (count > 0 && in.read(bytes, count) != count) damaged();
}

int32_t get_i32(stream_in& in) {
  uint8_t b[4];
  get(in, b, 4);
  return static_cast<int32_t>(load_le32(b));
}

std::string get_string(stream_in& in) {
  uint8_t length;
  get(in, &length, 1);
  std::string text(length, '\0');
  get(in, text.data(), length);
  return text;
}

StageSnapshot read_record(stream_in& in) {
  StageSnapshot record;
  record.filter.add = get_i32(in);
  record.filter.sub = get_i32(in);
  for (StageSnapshot::Slot& slot : record.slots) {
    slot.name = get_string(in);
    slot.dir = get_string(in);
    slot.base_x = get_i32(in);
    slot.base_y = get_i32(in);
  }
  // Each value takes four bytes of the stream, so the list ends with it.
  for (int32_t v; (v = get_i32(in)) != 0;) record.order.push_back(v);
  return record;
}

}  // namespace

void save_stage(stream_out& out) {
  const StageSnapshot stage = the_stage().Snapshot();
  put_i32(out, stage.filter.add);
  put_i32(out, stage.filter.sub);
  for (const StageSnapshot::Slot& slot : stage.slots) {
    put_string(out, slot.name);
    put_string(out, slot.dir);
    put_i32(out, slot.base_x);
    put_i32(out, slot.base_y);
  }
  // Only actor slots: a 0 would end the list early and lose the order after
  // it, and the loader skips everything else anyway.
  for (const int32_t n : stage.order)
    if (n >= 2) put_i32(out, n);
  put_i32(out, 0);
}

std::function<void()> read_stage(stream_in& in) {
  return [record = read_record(in)] { the_stage().Restore(record); };
}
