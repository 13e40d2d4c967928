// The from, to and mask pictures every transition shares (kept by the view's
// unit, view_module.cpp).
#include "view/transition_images.h"

bool same_size(const Image& a, const Image& b) {
  return a.Data() && b.Data() && a.Size() == b.Size();
}
