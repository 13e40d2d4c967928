// Helpers for the row kernel tests: every implementation this machine runs,
// and pixel rows placed at a chosen word parity.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "graphics/pixel_kernels.h"

namespace test {

inline std::vector<const PixelKernels*> every_kernel_set() {
  std::vector<const PixelKernels*> sets{&scalar_pixel_kernels()};
  if (const PixelKernels* k = sse2_pixel_kernels()) sets.push_back(k);
  if (const PixelKernels* k = avx2_pixel_kernels()) sets.push_back(k);
  if (const PixelKernels* k = avx512_pixel_kernels()) sets.push_back(k);
  return sets;
}

// Pixels whose first one sits at an even or an odd 32-bit word (operator new
// aligns to 16 bytes), exactly as long as the pixels so that the sanitizer
// sees any access past the end.
class Row {
public:
  Row(std::initializer_list<uint32_t> pixels, bool odd = false) : Row(std::vector<uint32_t>(pixels), odd) {}
  Row(std::vector<uint32_t> pixels, bool odd) : offset_(odd ? 1 : 0), store_(pixels.size() + offset_, 0xDEADBEEF) {
    for (size_t i = 0; i < pixels.size(); ++i) store_[offset_ + i] = pixels[i];
  }
  uint32_t* data() { return store_.data() + offset_; }
  int size() const { return static_cast<int>(store_.size() - offset_); }
  std::vector<uint32_t> pixels() const { return {store_.begin() + offset_, store_.end()}; }
  // The word before an odd row, which no kernel may touch.
  uint32_t before() const { return offset_ ? store_[0] : 0xDEADBEEF; }

private:
  size_t offset_;
  std::vector<uint32_t> store_;
};

}  // namespace test
