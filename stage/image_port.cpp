// ImagePort: the stage's slots, the actor order and the stage's composition.
#include "stage/image_port.h"

#include <algorithm>
#include <cstring>

#include "foundation/error.h"
#include "graphics/blit.h"
#include "graphics/image_resource.h"
#include "sqbind/squat.h"
#include "storyscript/word_numbers.h"


void remove_port(std::vector<ImagePort*>& list, ImagePort* port) {
  list.erase(std::remove(list.begin(), list.end(), port), list.end());
}

void ImagePort::Assign(const char* new_name) {
  // A copy first: the caller may pass this slot's own name, which Clear empties.
  std::string next = new_name;
  if (!actor) Clear();
  name = std::move(next);
  call_script_hook("OnImageAssign", name);
  // Reloaded at the next draw even under the same name, so it takes the
  // filter that holds then.
  image.Release();
  spans_of_.Release();
  std::vector<ImagePort*>& list = active_ports();
  if (actor && std::find(list.begin(), list.end(), this) == list.end()) list.push_back(this);
}

void ImagePort::Empty() {
  remove_port(active_ports(), this);
  image.Release();
  spans_of_.Release();
  name.clear();
  dir.clear();
  base_x = base_y = x = y = 0;
}

void ImagePort::Clear() {
  if (actor) return Empty();
  for (ImagePort& port : image_ports()) port.Empty();
  color_filter() = ColorFilter();
}

void ImagePort::LoadImage() {
  const std::string path = folder + dir;
  if (!load_sprite_resource(image, path.c_str(), name.c_str()))
    log_message("画像ロードエラー： %s/%s", path.c_str(), name.c_str());
  if (actor) {
    apply_color_filter(image, uint32_t(color_filter().add), uint32_t(color_filter().sub));
    if (image.x == 0 && image.y == 0) {
      image.x = -(image.Width() / 2);
      image.y = kScreenHeight / 2 - image.Height();
    }
  }
  image.alpha = actor;
}

void ImagePort::Draw(Image& target) {
  if (!Ready()) return;
  const SpriteBlit placed = Placed();
  blit_sprite(target, placed.x, placed.y, image);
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

bool ImagePort::Ready() {
  if (name.empty()) return false;
  if (!image.Data()) LoadImage();
  return true;
}

void draw_actor_list(Image& target) {
  for (ImagePort* port : active_ports()) port->Draw(target);
}

namespace {

// Loads the slots in drawing order and then draws them in one pass over the
// target (blit_sprites), which leaves out what opaque layers hide. A load
// that raises leaves the target as drawing slot by slot would have: cleared,
// with the layers before it. The background's load comes before the clear.
void compose(Image& target, bool with_actors) {
  std::vector<SpriteBlit> layers;
  const auto draw = [&] {
    if (target.Depth() == 4)
      blit_sprites(target, layers.data(), static_cast<int>(layers.size()), true);
    else if (target.Data())
      std::memset(target.Data(), 0, static_cast<size_t>(target.Size()));
  };
  const auto add = [&](ImagePort& port) {
    if (port.Ready()) layers.push_back(port.Placed());
  };
  add(image_ports()[1]);
  try {
    if (with_actors)
      for (ImagePort* port : active_ports()) add(*port);
    add(image_ports()[0]);
  } catch (...) {
    draw();
    throw;
  }
  draw();
}

}  // namespace

void compose_stage(Image& target) { compose(target, true); }

void compose_stage_base(Image& target) { compose(target, false); }

void clear_stage() { image_ports()[0].Clear(); }

void assign_stage_image(const char* name) {
  clear_stage();
  image_ports()[name[0] == 'B' ? 1 : 0].Assign(name);
}

void set_color_filter(int32_t add, int32_t sub) {
  color_filter() = {add, sub};
}
