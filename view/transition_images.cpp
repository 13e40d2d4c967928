// The from, to and mask pictures every transition shares.
#include "view/transition_images.h"

namespace {

Image from, to, mask;

}  // namespace

Image& from_image() { return from; }
Image& to_image() { return to; }
Image& mask_image() { return mask; }

void create_transition_images() {
  for (Image* image : {&to_image(), &from_image(), &mask_image()}) image->Create(4, kViewWidth, kViewHeight);
}

void release_transition_images() {
  mask_image().Release();
  from_image().Release();
  to_image().Release();
}

bool same_size(const Image& a, const Image& b) {
  return a.Data() && b.Data() && a.Size() == b.Size();
}
