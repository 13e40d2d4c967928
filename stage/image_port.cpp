// ImagePort, one slot; the stage's operations on slots, filter and order,
// and its composition into an image.
#include "stage/image_port.h"

#include <algorithm>
#include <cstring>

#include "foundation/error.h"
#include "foundation/memory_account.h"
#include "graphics/blit.h"
#include "graphics/image_resource.h"
#include "sqbind/squat.h"
#include "stage/stage_module.h"
#include "storyscript/word_numbers.h"

void ImagePort::Reload() {
  image.Release();
  spans_of_.Release();
}

void ImagePort::Empty() {
  Reload();
  name.clear();
  dir.clear();
  base_x = base_y = x = y = 0;
}

void ImagePort::LoadImage(const ColorFilter& filter) {
  const std::string path = folder + dir;
  if (!load_sprite_resource(image, path.c_str(), name.c_str()))
    log_message("画像ロードエラー： %s/%s", path.c_str(), name.c_str());
  if (actor) {
    apply_color_filter(image, uint32_t(filter.add), uint32_t(filter.sub));
    if (image.x == 0 && image.y == 0) {
      image.x = -(image.Width() / 2);
      image.y = kScreenHeight / 2 - image.Height();
    }
  }
  image.alpha = actor;
}

SpriteBlit ImagePort::Placed() {
  if (!image.alpha || !image.Data()) {
    spans_of_.Release();
    spans_ = AlphaSpans();
  } else if (spans_of_.Store() != image.Store()) {
    // Loaded pixels are never drawn on, so the spans hold until the next load.
    spans_of_ = image;
    spans_ = AlphaSpans(image);
  }
  const AlphaSpans* spans = spans_of_.Data() ? &spans_ : nullptr;
  if (actor)
    return {&image, clamp32(int64_t(x) + kScreenWidth / 2), clamp32(int64_t(y) + kScreenHeight / 2), spans};
  return {&image, x, y, spans};
}

bool ImagePort::Ready(const ColorFilter& filter) {
  if (name.empty()) return false;
  if (!image.Data()) LoadImage(filter);
  return true;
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
