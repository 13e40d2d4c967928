// The Stage: its operations on slots, filter and order, its runners, its
// composition into an image and its snapshots; and the unit that makes it
// and registers its commands.
#include "stage/stage_module.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "foundation/memory_account.h"
#include "foundation/module.h"
#include "graphics/blit.h"
#include "sqbind/squat.h"
#include "stage/action_command.h"
#include "stage/order_commands.h"

namespace {

const char* const kFolders[] = {"image/visual", "image/back", "image/actor"};
const char* const kCommandNames[kImagePorts] = {"img",  "img0", "img1", "img2", "img3", "img4",
                                                "img5", "img6", "img7", "img8", "img9"};

// Everything the unit owns: made by init in its start state, gone at exit.
struct StageUnit {
  StageUnit() {
    for (int n = 0; n < kImagePorts; ++n) action_commands[n].slot = n;
  }
  StageUnit(const StageUnit&) = delete;
  StageUnit& operator=(const StageUnit&) = delete;

  Stage stage;
  ActionCommand action_commands[kImagePorts];
  ImgxCommand imgx_command;
  FilterCommand filter_command;
};

std::optional<StageUnit> state;

}  // namespace

Stage::Stage() {
  for (int n = 0; n < kImagePorts; ++n) {
    ImagePort& port = ports_[size_t(n)];
    port.folder = kFolders[n < 2 ? n : 2];
    port.index = n;
    port.actor = n >= 2;
    runners_[n].port = &port;
  }
}

void Stage::Unlist(ImagePort* port) { active_.erase(std::remove(active_.begin(), active_.end(), port), active_.end()); }

void Stage::Assign(int n, const char* new_name) {
  ImagePort& port = Slot(n);
  // A copy first: the caller may pass this slot's own name, which Clear empties.
  std::string next = new_name;
  if (!port.actor) Clear(n);
  port.name = std::move(next);
  call_script_hook("OnImageAssign", port.name);
  // Reloaded at the next draw even under the same name, so it takes the
  // filter that holds then.
  port.Reload();
  if (port.actor && std::find(active_.begin(), active_.end(), &port) == active_.end()) active_.push_back(&port);
}

void Stage::Clear(int n) {
  ImagePort& port = Slot(n);
  if (port.actor) {
    Unlist(&port);
    return port.Empty();
  }
  for (ImagePort& each : ports_) {
    Unlist(&each);
    each.Empty();
  }
  filter_ = ColorFilter();
}

void Stage::AssignImage(const char* name) {
  ClearAll();
  Assign(name[0] == 'B' ? 1 : 0, name);
}

std::vector<int> Stage::Order() const {
  std::vector<int> order;
  for (const ImagePort* port : active_) order.push_back(port->index);
  return order;
}

std::vector<int> Stage::PendingOrder() const {
  std::vector<int> order;
  for (const ImagePort* port : pending_) order.push_back(port->index);
  return order;
}

void Stage::ListNext(int32_t n) {
  if (static_cast<uint32_t>(n) < uint32_t(kImagePorts)) pending_.push_back(&Slot(n));
}

void Stage::CommitOrder() {
  if (pending_.empty()) return;
  active_.swap(pending_);
  pending_.clear();
}

void Stage::Restack(int n, bool front) {
  ImagePort* port = &Slot(n);
  if (!port->actor) return;
  Unlist(port);
  active_.insert(front ? active_.end() : active_.begin(), port);
}

// Loads the slots in drawing order and then draws them in one pass over the
// target (blit_sprites), which leaves out what opaque layers hide. A load
// that raises leaves the target as drawing slot by slot would have: cleared,
// with the layers before it. The background's load comes before the clear.
// The story's pictures are the engine's, even when a script method composes:
// they are never charged to the scripts' memory bound.
void Stage::Compose(Image& target, bool with_actors) {
  ChargeScope engines(nullptr);
  std::vector<SpriteBlit> layers;
  const auto draw = [&] {
    if (target.Depth() == 4)
      blit_sprites(target, layers.data(), static_cast<int>(layers.size()), true);
    else if (target.Data())
      std::memset(target.Data(), 0, static_cast<size_t>(target.Size()));
  };
  const auto add = [&](ImagePort& port) {
    if (port.Ready(filter_)) layers.push_back(port.Placed());
  };
  add(ports_[1]);
  try {
    if (with_actors)
      for (ImagePort* port : active_) add(*port);
    add(ports_[0]);
  } catch (...) {
    draw();
    throw;
  }
  draw();
}

bool Stage::StartActions() {
  bool any = false;
  for (ImageAction& runner : runners_) any |= runner.Next(*this);
  return any;
}

bool Stage::Commit() {
  CommitOrder();
  return StartActions();
}

bool Stage::StepActions() {
  bool any = false;
  for (ImageAction& runner : runners_) any |= runner.Step(*this);
  return any;
}

bool Stage::AnyRunning() const {
  for (const ImageAction& runner : runners_)
    if (runner.Running()) return true;
  return false;
}

void Stage::FinishActions() {
  for (ImageAction& runner : runners_)
    while (runner.Next(*this)) {
    }
}

StageSnapshot Stage::Snapshot() {
  FinishActions();
  StageSnapshot snapshot;
  snapshot.filter = filter_;
  for (int n = 0; n < kImagePorts; ++n) {
    const ImagePort& port = ports_[size_t(n)];
    snapshot.slots[size_t(n)] = {port.name, port.dir, port.base_x, port.base_y};
  }
  for (const ImagePort* port : active_) snapshot.order.push_back(port->index);
  return snapshot;
}

void Stage::Restore(const StageSnapshot& record) {
  FinishActions();
  ClearAll();
  for (int i = 0; i < kImagePorts; ++i)
    if (!record.slots[size_t(i)].name.empty()) Assign(i, record.slots[size_t(i)].name.c_str());
  // After every assignment: one of slot 0 or 1 empties the stage, and must
  // not take the sub-folders, positions and filter of the record with it.
  for (int i = 0; i < kImagePorts; ++i) {
    ImagePort& port = ports_[size_t(i)];
    port.dir = record.slots[size_t(i)].dir;
    port.base_x = record.slots[size_t(i)].base_x;
    port.base_y = record.slots[size_t(i)].base_y;
  }
  filter_ = record.filter;
  for (int32_t v : record.order) {
    if (v < 2 || v >= kImagePorts) continue;
    Unlist(&ports_[size_t(v)]);
    active_.push_back(&ports_[size_t(v)]);
  }
  FinishActions();
}

Stage& the_stage() { return unit_state(state, "the_stage").stage; }

void stage_module_init() {
  StageUnit& s = state.emplace();
  for (int n = 0; n < kImagePorts; ++n) register_command(kCommandNames[n], &s.action_commands[n]);
  register_command("imgx", &s.imgx_command);
  register_command("filter", &s.filter_command);
}

void stage_module_exit() {
  if (!state) return;
  for (ActionCommand& command : state->action_commands) unregister_command(&command);
  unregister_command(&state->imgx_command);
  unregister_command(&state->filter_command);
  state.reset();
}
