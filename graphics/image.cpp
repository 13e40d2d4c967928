// Image, Sprite, Frame and Frames: the engine's pictures (see image.h).
#include "graphics/image.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include "foundation/error.h"
#include "foundation/text.h"

// The new store is filled in completely before it replaces store_, so a failure on the way leaves
// the image as it was and the unique_ptr frees the half-built store.
void Image::Create(int32_t depth, int32_t width, int32_t height) {
  if (depth == 0 || width == 0 || height == 0) return;
  // In 64 bits: a file's sizes must not wrap into a small block.
  // Width times height cannot wrap there; the depth is checked by division
  // so that three 31-bit factors cannot either.
  const int64_t pixels = int64_t{width} * height;
  // Dividing avoids a wrapping product: at depth 4, 40000 x 20000 gives 800,000,000 pixels, over
  // INT32_MAX / 4 = 536,870,911, so it raises.
  if (depth < 0 || width < 0 || height < 0 || pixels > INT32_MAX / depth)
    windows_error_at("Buffer::Create", 34, EINVAL);
  // The check above keeps this within int32_t, and so the pitch below as well, since width is at
  // most pixels.
  const int64_t size = pixels * depth;
  auto store = std::make_unique<I>();
  store->buffer.Create(static_cast<int32_t>(size));
  store->depth = depth;
  store->width = width;
  store->height = height;
  store->pitch = depth * width;
  store_ = smart_ptr<I>(store.release());
}

void Image::Release() { store_.reset(); }

void Image::Copy(const Image& other) {
  if (!other.store_) {
    store_.reset();
    return;
  }
  const I& from = *other.store_;
  // A fresh store, so writes to this image afterwards reach no handle that shared the old one.
  auto store = std::make_unique<I>();
  store->buffer.Create(from.buffer.Size());
  // Skipped for a zero-sized buffer, whose data may be null.
  if (from.buffer.Size() > 0) std::memcpy(store->buffer.Data(), from.buffer.Data(), from.buffer.Size());
  store->depth = from.depth;
  store->width = from.width;
  store->height = from.height;
  store->pitch = from.pitch;
  store_ = smart_ptr<I>(store.release());
}

void Image::Assign(const Image& other) { Copy(other); }

void Image::Clear() {
  // Zeroes the pixels but keeps the size and depth.
  if (store_ && store_->buffer.Size() > 0) std::memset(store_->buffer.Data(), 0, store_->buffer.Size());
}

uint8_t* Image::Data() { return store_ ? store_->buffer.Data() : nullptr; }
const uint8_t* Image::Data() const { return store_ ? store_->buffer.Data() : nullptr; }
int32_t Image::Depth() const { return store_ ? store_->depth : 0; }
int32_t Image::Width() const { return store_ ? store_->width : 0; }
int32_t Image::Height() const { return store_ ? store_->height : 0; }
int32_t Image::Pitch() const { return store_ ? store_->pitch : 0; }
int32_t Image::Size() const { return store_ ? store_->buffer.Size() : 0; }

Frame Frames::Find(const std::string& name) const {
  for (const Frame& frame : *this)
    if (equal_ascii_nocase(frame.name, name)) return frame;
  return Frame();
}
