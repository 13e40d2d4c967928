// The from, to and mask pictures every transition shares.
#include "view/transition_images.h"

namespace {

Image from, to, mask;

void create_if_empty(Image& image) {
  if (!image.Data()) image.Create(4, kViewWidth, kViewHeight);
}

}  // namespace

Image& from_image() { return from; }
Image& to_image() { return to; }
Image& mask_image() { return mask; }

void create_transition_images() {
  create_if_empty(to_image());
  create_if_empty(from_image());
  create_if_empty(mask_image());
}

void release_transition_images() {
  mask_image().Release();
  from_image().Release();
  to_image().Release();
}

bool same_size(const Image& a, const Image& b) {
  return a.Data() && b.Data() && a.Size() == b.Size();
}
