#include "stage/image_port.h"

#include <algorithm>
#include <cstring>

#include "foundation/error.h"
#include "graphics/blit.h"
#include "graphics/image_resource.h"
#include "storyscript/word_numbers.h"
#include "stage/stage_services.h"

int32_t filter_add = 0;
int32_t filter_sub = 0;

std::array<ImagePort, kImagePorts>& image_ports() {
  static std::array<ImagePort, kImagePorts> ports;
  return ports;
}

std::vector<ImagePort*>& active_ports() {
  static std::vector<ImagePort*> list;
  return list;
}

std::vector<ImagePort*>& pending_ports() {
  static std::vector<ImagePort*> list;
  return list;
}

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
  std::vector<ImagePort*>& list = active_ports();
  if (actor && std::find(list.begin(), list.end(), this) == list.end()) list.push_back(this);
}

void ImagePort::Empty() {
  remove_port(active_ports(), this);
  image.Release();
  name.clear();
  dir.clear();
  base_x = base_y = x = y = 0;
}

void ImagePort::Clear() {
  if (actor) return Empty();
  for (ImagePort& port : image_ports()) port.Empty();
  filter_add = filter_sub = 0;
}

void ImagePort::LoadImage() {
  const std::string path = folder + dir;
  if (!load_sprite_resource(image, path.c_str(), name.c_str()))
    log_message("画像ロードエラー： %s/%s", path.c_str(), name.c_str());
  if (actor) {
    apply_color_filter(image, uint32_t(filter_add), uint32_t(filter_sub));
    if (image.x == 0 && image.y == 0) {
      image.x = -(image.Width() / 2);
      image.y = kScreenHeight / 2 - image.Height();
    }
  }
  image.alpha = actor;
}

void ImagePort::Draw(Image& target) {
  if (Ready()) Blit(target);
}

void ImagePort::Blit(Image& target) {
  if (actor)
    blit_sprite(target, clamp32(int64_t(x) + kScreenWidth / 2), clamp32(int64_t(y) + kScreenHeight / 2), image);
  else
    blit_sprite(target, x, y, image);
}

bool ImagePort::Ready() {
  if (name.empty()) return false;
  if (!image.Data()) LoadImage();
  return true;
}

bool ImagePort::Covers(const Image& target) const {
  if (actor || name.empty() || image.Depth() != 4 || target.Depth() != 4) return false;
  const int64_t left = int64_t(x) + image.x, top = int64_t(y) + image.y;
  return left <= 0 && top <= 0 && left + image.Width() >= target.Width() && top + image.Height() >= target.Height();
}

void draw_actor_list(Image& target) {
  for (ImagePort* port : active_ports()) port->Draw(target);
}

namespace {

// Clears the target and draws the background. A background copied opaque
// over the whole target leaves nothing of the cleared pixels, so then the
// clear is skipped: the frame is the same bit for bit.
void draw_background(Image& target) {
  ImagePort& back = image_ports()[1];
  const bool ready = back.Ready();
  if (target.Data() && !back.Covers(target)) std::memset(target.Data(), 0, static_cast<size_t>(target.Size()));
  if (ready) back.Blit(target);
}

}  // namespace

void compose_stage(Image& target) {
  draw_background(target);
  draw_actor_list(target);
  image_ports()[0].Draw(target);
}

void compose_stage_base(Image& target) {
  draw_background(target);
  image_ports()[0].Draw(target);
}

void clear_stage() { image_ports()[0].Clear(); }

void assign_stage_image(const char* name) {
  clear_stage();
  image_ports()[name[0] == 'B' ? 1 : 0].Assign(name);
}

void set_color_filter(int32_t add, int32_t sub) {
  filter_add = add;
  filter_sub = sub;
}
