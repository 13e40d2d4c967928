// Every SIMD kernel against the scalar reference on random rows: every length
// from 0 to 70, both parities of the destination and the source, the edge
// opacities, and sources that are opaque, transparent, random or a mixture
// of the three (which makes opaque, transparent and mixed pairs); alpha over
// also from each word of a cache line.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/blend_tables.h"
#include "graphics/pixel_kernels.h"
#include "tests/graphics/kernel_test_support.h"

namespace {

using test::Row;

// In pixels(), kind 0 forces the alpha byte to 0xFF and kind 1 clears it. Kind 2 (random) keeps
// all 32 random bits, and mixture picks one of the three for each pixel.
enum class Source { opaque, transparent, random, mixture };
constexpr Source sources[] = {Source::opaque, Source::transparent, Source::random, Source::mixture};
constexpr const char* source_names[] = {"opaque", "transparent", "random", "mixture"};
// The opacities include values outside 0 to 255 as well as the edges on either side of the
// midpoint, so each kernel's clamping is compared too.
constexpr int opacities[] = {-1, 0, 1, 127, 128, 254, 255, 256};
constexpr int max_length = 70;
constexpr int rounds = 3;

class KernelsDifferential : public testing::Test {
protected:

  // Only non-scalar sets are compared. The scalar set is the reference every time.
  void SetUp() override {
    for (const PixelKernels* k : test::every_kernel_set())
      if (k != &scalar_pixel_kernels()) simd.push_back(k);
    if (simd.empty()) GTEST_SKIP() << "no SIMD kernels on this machine";
  }

  std::vector<uint32_t> pixels(Source source, int count) {
    std::vector<uint32_t> p(count);
    for (uint32_t& v : p) {
      v = static_cast<uint32_t>(random());
      const uint32_t kind = source == Source::mixture ? random() % 3 : static_cast<uint32_t>(source);
      if (kind == 0) v |= 0xFF000000;
      if (kind == 1) v &= 0x00FFFFFF;
    }
    return p;
  }

  // Runs `run` on the same random rows with the reference and each SIMD set
  // and compares the whole destination store.
  using Run = std::function<void(const PixelKernels&, uint32_t* dst, const uint32_t* src, int count)>;
  // Each run gets fresh Row copies of the same data, so each set starts from identical bytes. That
  // is 71 lengths × 2 × 2 parities × 4 sources × 3 rounds = 3408 rows per kernel.
  void compare(const std::string& kernel, const Run& run) {
    for (int count = 0; count <= max_length; ++count) {
      for (bool dst_odd : {false, true}) {
        for (bool src_odd : {false, true}) {
          for (Source source : sources) {
            for (int round = 0; round < rounds; ++round) {
              const std::vector<uint32_t> d = pixels(Source::random, count), s = pixels(source, count);
              Row expected(d, dst_odd);
              Row reference_src(s, src_odd);
              run(scalar_pixel_kernels(), expected.data(), reference_src.data(), count);
              for (const PixelKernels* k : simd) {
                Row actual(d, dst_odd);
                Row src(s, src_odd);
                run(*k, actual.data(), src.data(), count);
                // Besides the destination, the word before an odd row and the whole source row
                // must stay unchanged.
                if (actual.pixels() != expected.pixels() || actual.before() != expected.before() ||
                    src.pixels() != s) {
                  ADD_FAILURE() << kernel << " " << k->name << ": " << mismatch(actual, expected) << " at length "
                                << count << (dst_odd ? ", odd" : ", even") << " destination, "
                                << (src_odd ? "odd" : "even") << " source, "
                                << source_names[static_cast<int>(source)] << " pixels";
                  // The first failure ends this kernel's comparison, so one fault gives one
                  // message.
                  return;
                }
              }
            }
          }
        }
      }
    }
  }

  // Reports the index of the first differing pixel in decimal and both values in hex. When all
  // pixels match, the failure came from the source or the word before the row.
  static std::string mismatch(const Row& actual, const Row& expected) {
    std::ostringstream text;
    text << std::hex;
    const auto a = actual.pixels(), e = expected.pixels();
    for (size_t i = 0; i < a.size(); ++i)
      if (a[i] != e[i]) {
        text << "pixel " << std::dec << i << std::hex << " is 0x" << a[i] << ", reference 0x" << e[i];
        return text.str();
      }
    return "the source or the word before the row changed";
  }

  // A fixed seed makes every run draw the same rows.
  std::mt19937 random{20261214};
  std::vector<const PixelKernels*> simd;
};

TEST_F(KernelsDifferential, Blends) {
  compare("blt_row", [](const PixelKernels& k, uint32_t* d, const uint32_t* s, int n) { k.blt_row(d, s, n); });
  compare("draw_row", [](const PixelKernels& k, uint32_t* d, const uint32_t* s, int n) { k.draw_row(d, s, n); });
  compare("layer_row", [](const PixelKernels& k, uint32_t* d, const uint32_t* s, int n) { k.layer_row(d, s, n); });
}

// The wide alpha-over steps to the next cache line of the destination first;
// rows starting at each word of a line meet every length of that first step.
// The words around the row must stay as they were.
TEST_F(KernelsDifferential, AlphaOverStartingAtEachWordOfACacheLine) {
  // 16 words are one 64-byte cache line. The margin of two lines keeps the checked words inside
  // the store.
  constexpr int kLine = 16, kMargin = 2 * kLine;
  // Rounds data plus one line down to a 64-byte boundary, which lands at most one line into the
  // store, then adds `word`. For example, a store at 16 bytes past a boundary gives its line start
  // 48 bytes in, at word 12.
  const auto row_at = [](std::vector<uint32_t>& store, int word) {
    const auto line = (reinterpret_cast<uintptr_t>(store.data() + kLine) & ~uintptr_t{63});
    return reinterpret_cast<uint32_t*>(line) + word;
  };
  for (int word = 0; word < kLine; ++word) {
    for (int count = 0; count <= max_length; ++count) {
      for (Source source : sources) {
        const std::vector<uint32_t> d = pixels(Source::random, count), s = pixels(source, count);
        // The store has count + 48 words, so the line start (at most 16 words in) plus the margin
        // plus the row always fits.
        std::vector<uint32_t> expected(count + kMargin + kLine, 0xDEADBEEF);
        std::copy(d.begin(), d.end(), row_at(expected, word));
        scalar_pixel_kernels().draw_row(row_at(expected, word), s.data(), count);
        for (const PixelKernels* k : simd) {
          std::vector<uint32_t> actual(count + kMargin + kLine, 0xDEADBEEF);
          std::copy(d.begin(), d.end(), row_at(actual, word));
          k->draw_row(row_at(actual, word), s.data(), count);
          // The compared range runs from the line start to kMargin + count words. It covers the
          // words before the row in its line and at least 17 words after it.
          ASSERT_EQ(std::vector<uint32_t>(row_at(actual, 0), row_at(actual, kMargin + count)),
                    std::vector<uint32_t>(row_at(expected, 0), row_at(expected, kMargin + count)))
              << k->name << " at word " << word << ", length " << count << ", "
              << source_names[static_cast<int>(source)] << " pixels";
        }
      }
    }
  }
}

TEST_F(KernelsDifferential, BlendsAtAnOpacity) {
  for (int opacity : opacities) {
    SCOPED_TRACE(opacity);
    compare("blt_row_opacity", [=](const PixelKernels& k, uint32_t* d, const uint32_t* s, int n) {
      k.blt_row_opacity(d, s, n, opacity);
    });
    compare("draw_row_opacity", [=](const PixelKernels& k, uint32_t* d, const uint32_t* s, int n) {
      k.draw_row_opacity(d, s, n, opacity);
    });
    compare("layer_row_opacity", [=](const PixelKernels& k, uint32_t* d, const uint32_t* s, int n) {
      k.layer_row_opacity(d, s, n, opacity);
    });
  }
}

TEST_F(KernelsDifferential, FillsAndFilter) {
  // The source row supplies the colours and filter pairs.
  compare("fill_row", [](const PixelKernels& k, uint32_t* d, const uint32_t* s, int n) {
    // An empty row has no source pixel, so a constant colour stands in and the fill runs with
    // count 0.
    k.fill_row(d, n ? s[0] : 0x12345678, n);
  });
  compare("fill_pixels", [](const PixelKernels& k, uint32_t* d, const uint32_t* s, int n) {
    k.fill_pixels(d, n ? s[0] : 0x12345678, n);
  });
  for (int opacity : opacities) {
    SCOPED_TRACE(opacity);
    compare("fill_row_opacity", [=](const PixelKernels& k, uint32_t* d, const uint32_t* s, int n) {
      k.fill_row_opacity(d, n ? s[0] : 0x12345678, n, opacity);
    });
  }
  compare("color_filter_row", [](const PixelKernels& k, uint32_t* d, const uint32_t* s, int n) {
    // Each byte of both filter words is masked to at most 0x3F. Rows shorter than 2 lack a pair
    // and are skipped.
    if (n >= 2) k.color_filter_row(d, n, s[0] & 0x3F3F3F3F, s[1] & 0x3F3F3F3F);
  });
  compare("color_filter_row", [](const PixelKernels& k, uint32_t* d, const uint32_t* s, int n) {
    // A fixed pair is also run on every row length, including 0 and 1.
    k.color_filter_row(d, n, 0x00808080, 0x00404040);
  });
}

TEST_F(KernelsDifferential, ExpandRgb24) {
  for (int count = 0; count <= max_length; ++count) {
    for (bool dst_odd : {false, true}) {
      // Exactly 3 * count bytes, so that reading past them is caught.
      std::vector<uint8_t> rgb(3 * count);
      for (uint8_t& b : rgb) b = static_cast<uint8_t>(random());
      // Both destinations start zeroed, so any pixel a kernel leaves unwritten shows up as a
      // difference.
      Row expected(std::vector<uint32_t>(count, 0), dst_odd);
      scalar_pixel_kernels().expand_rgb24(expected.data(), rgb.data(), count);
      for (const PixelKernels* k : simd) {
        Row actual(std::vector<uint32_t>(count, 0), dst_odd);
        k->expand_rgb24(actual.data(), rgb.data(), count);
        ASSERT_EQ(actual.pixels(), expected.pixels()) << k->name << " at length " << count;
      }
    }
  }
}

TEST_F(KernelsDifferential, FreeFunctionsUseTheChosenSet) {
  // The chosen set must be the widest one this machine has: AVX-512, then AVX2, then SSE2. SetUp
  // has already skipped machines with none of them.
  const PixelKernels& chosen = pixel_kernels();
  const PixelKernels* best = avx512_pixel_kernels();
  if (!best) best = avx2_pixel_kernels();
  if (!best) best = sse2_pixel_kernels();
  EXPECT_EQ(&chosen, best);
  for (int count : {3, 64}) {
    std::vector<uint32_t> d = pixels(Source::random, count), s = pixels(Source::mixture, count);
    Row expected(d, true), actual(d, true), src(s, false);
    // The three calls act on one row in turn, so each sees the previous output. The free functions
    // must give the same result as the chosen set's members.
    chosen.layer_row_opacity(expected.data(), src.data(), count, 100);
    chosen.draw_row(expected.data(), src.data(), count);
    chosen.fill_row_opacity(expected.data(), 0x80FF8040, count, 77);
    layer_row_opacity(actual.data(), src.data(), count, 100);
    draw_row(actual.data(), src.data(), count);
    fill_row_opacity(actual.data(), 0x80FF8040, count, 77);
    EXPECT_EQ(actual.pixels(), expected.pixels());
  }
}

}  // namespace
