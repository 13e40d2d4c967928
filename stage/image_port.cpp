// ImagePort, one slot: its image loaded, emptied and placed for drawing.
#include "stage/image_port.h"

#include "foundation/error.h"
#include "graphics/blit.h"
#include "graphics/image_resource.h"
#include "storyscript/word_numbers.h"

// With both the pixels and the spans' store released, the next Ready loads again and the next
// Placed recomputes the spans.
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
  // dir is empty or begins with "/", so it extends the folder path.
  const std::string path = folder + dir;
  if (!load_sprite_resource(image, path.c_str(), name.c_str()))
    log_message("画像ロードエラー： %s/%s", path.c_str(), name.c_str());
  if (actor) {
    apply_color_filter(image, uint32_t(filter.add), uint32_t(filter.sub));
    // With no offset of its own, a 200x400 image gets x=-100 and y=360-400=-40, which puts its
    // bottom centre at the screen centre plus 360.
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
  // An unnamed slot shows nothing and is never loaded.
  if (name.empty()) return false;
  if (!image.Data()) LoadImage(filter);
  return true;
}
