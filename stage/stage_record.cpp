// The stage's record of a save: filter, slots and order (see stage_record.h).
#include "stage/stage_record.h"

#include <string>
#include <vector>

#include "foundation/error.h"
#include "foundation/little_endian.h"
#include "foundation/stream.h"
#include "stage/image_action.h"

namespace {

struct PortRecord {
  std::string name, dir;
  int32_t base_x = 0, base_y = 0;
};

struct StageRecord {
  int32_t add = 0, sub = 0;
  PortRecord ports[kImagePorts];
  std::vector<int32_t> order;
};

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

StageRecord read_record(stream_in& in) {
  StageRecord record;
  record.add = get_i32(in);
  record.sub = get_i32(in);
  for (PortRecord& port : record.ports) {
    port.name = get_string(in);
    port.dir = get_string(in);
    port.base_x = get_i32(in);
    port.base_y = get_i32(in);
  }
  // Each value takes four bytes of the stream, so the list ends with it.
  for (int32_t v; (v = get_i32(in)) != 0;) record.order.push_back(v);
  return record;
}

void apply_record(const StageRecord& record) {
  finish_all_actions();
  clear_stage();
  auto& ports = image_ports();
  for (int i = 0; i < kImagePorts; ++i)
    if (!record.ports[i].name.empty()) ports[size_t(i)].Assign(record.ports[i].name.c_str());
  // After every assignment: one of slot 0 or 1 empties the stage, and must
  // not take the sub-folders, positions and filter of the record with it.
  for (int i = 0; i < kImagePorts; ++i) {
    ImagePort& port = ports[size_t(i)];
    port.dir = record.ports[i].dir;
    port.base_x = record.ports[i].base_x;
    port.base_y = record.ports[i].base_y;
  }
  set_color_filter(record.add, record.sub);
  std::vector<ImagePort*>& active = active_ports();
  for (int32_t v : record.order) {
    if (v < 2 || v >= kImagePorts) continue;
    remove_port(active, &ports[size_t(v)]);
    active.push_back(&ports[size_t(v)]);
  }
  finish_all_actions();
}

}  // namespace

void save_stage(stream_out& out) {
  finish_all_actions();
  put_i32(out, color_filter().add);
  put_i32(out, color_filter().sub);
  for (const ImagePort& port : image_ports()) {
    put_string(out, port.name);
    put_string(out, port.dir);
    put_i32(out, port.base_x);
    put_i32(out, port.base_y);
  }
  // Only actor slots: a 0 would end the list early and lose the order after
  // it, and the loader skips everything else anyway.
  for (const ImagePort* port : active_ports())
    if (port->actor) put_i32(out, port->index);
  put_i32(out, 0);
}

std::function<void()> read_stage(stream_in& in) {
  return [record = read_record(in)] { apply_record(record); };
}
