// The transition kernels: their value tables and block rule on every
// implementation, and every SIMD implementation against the scalar reference
// on random full-screen buffers, edge bytes and unaligned short runs.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "graphics/transition_kernels.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The scalar set always comes first; each SIMD set is added only when its getter returns one.
// Every test below runs over this list, and the differential fixture drops the scalar entry by
// address.
std::vector<const TransitionKernels*> every_set() {
  std::vector<const TransitionKernels*> sets{&scalar_transition_kernels()};
  if (const TransitionKernels* k = sse2_transition_kernels()) sets.push_back(k);
  if (const TransitionKernels* k = avx2_transition_kernels()) sets.push_back(k);
  if (const TransitionKernels* k = avx512_transition_kernels()) sets.push_back(k);
  return sets;
}

enum class Kind { fade, mask, soft };
// Lists each kind once, so the differential loops cover all three blends.
constexpr Kind kinds[] = {Kind::fade, Kind::mask, Kind::soft};
const char* kind_name(Kind kind) { return kind == Kind::fade ? "fade" : kind == Kind::mask ? "mask" : "soft"; }

// Dispatches by kind. Fade takes no mask, so `m` is ignored there.
void run(const TransitionKernels& k, Kind kind, uint8_t* dst, const uint8_t* f, const uint8_t* t, const uint8_t* m,
         int a, int count) {
  if (kind == Kind::fade) k.blend_fade(dst, f, t, a, count);
  if (kind == Kind::mask) k.blend_mask(dst, f, t, m, a, count);
  if (kind == Kind::soft) k.blend_mask_soft(dst, f, t, m, a, count);
}

// One byte through a kernel, placed in a whole block of equal bytes.
int one(const TransitionKernels& k, Kind kind, int f, int t, int m, int a) {
  // Sixteen bytes is a whole block for every kind: the run table below has fade and soft writing
  // multiples of 8, and mask multiples of 16.
  const Bytes from(16, uint8_t(f)), to(16, uint8_t(t)), mask(16, uint8_t(m));
  // The 0x5A fill shows up any byte left unwritten. The loop below requires all sixteen outputs to
  // equal the first.
  Bytes dst(16, 0x5A);
  run(k, kind, dst.data(), from.data(), to.data(), mask.data(), a, 16);
  for (uint8_t b : dst) EXPECT_EQ(b, dst[0]);
  return dst[0];
}

struct Case {
  Kind kind;
  int f, t, m, a;
  int out;
};

// Worked example: fade with f 100, t 200, a 128 weighs f by 255 - a = 127 and t by 128, giving
// 38300 >> 8 = 149. The mask rows switch to t exactly where m + a reaches 255 (200 + 55 does, 200
// + 54 does not). The soft row with m 100, a 100 has weight 45, and 200 + (-4500 >> 8) = 182.
TEST(TransitionKernels, ValueTables) {
  const Case cases[] = {
      // Crossfade weights add up to 255: equal bytes lose one, 0 stays.
      {Kind::fade, 255, 255, 0, 1, 254},
      {Kind::fade, 255, 255, 0, 254, 254},
      {Kind::fade, 1, 1, 0, 128, 0},
      {Kind::fade, 128, 128, 0, 77, 127},
      {Kind::fade, 0, 0, 0, 200, 0},
      {Kind::fade, 0, 255, 0, 1, 0},
      {Kind::fade, 0, 255, 0, 128, 127},
      {Kind::fade, 0, 255, 0, 254, 253},
      {Kind::fade, 255, 0, 0, 1, 253},
      {Kind::fade, 255, 0, 0, 254, 0},
      {Kind::fade, 100, 200, 0, 128, (100 * 127 + 200 * 128) >> 8},
      // Hard wipe: bright mask bytes switch first, 0 only at the final copy.
      {Kind::mask, 10, 20, 255, 1, 20},
      {Kind::mask, 10, 20, 254, 1, 20},
      {Kind::mask, 10, 20, 253, 1, 10},
      {Kind::mask, 10, 20, 200, 54, 10},
      {Kind::mask, 10, 20, 200, 55, 20},
      {Kind::mask, 10, 20, 0, 254, 10},
      {Kind::mask, 10, 20, 1, 254, 20},
      // Soft wipe: weight m + 2a - 255, clamped; one short of t at 255.
      {Kind::soft, 0, 255, 255, 1, 1},    // weight 2
      {Kind::soft, 0, 255, 0, 127, 0},    // weight 0
      {Kind::soft, 0, 255, 0, 128, 0},    // weight 1: 255 / 256
      {Kind::soft, 0, 255, 128, 128, 128},  // weight 129
      {Kind::soft, 0, 255, 255, 254, 254},  // weight 255
      {Kind::soft, 255, 0, 255, 254, 0},
      {Kind::soft, 255, 0, 0, 128, 254},  // floor(-255 / 256) = -1
      {Kind::soft, 200, 100, 100, 100, 200 + ((-100 * 45) >> 8)},
      {Kind::soft, 77, 77, 200, 200, 77},
  };
  // Every case runs on every set, and the message names the set and the inputs.
  for (const TransitionKernels* k : every_set()) {
    for (const Case& c : cases) {
      EXPECT_EQ(one(*k, c.kind, c.f, c.t, c.m, c.a), c.out)
          << k->name << " " << kind_name(c.kind) << " f " << c.f << " t " << c.t << " m " << c.m << " a " << c.a;
    }
  }
}

TEST(TransitionKernels, EqualPicturesCrossfadeToOneLessEverywhere) {
  Bytes same(256);
  // Holds each byte value once. With weights summing to 255, (v * 255) >> 8 is v - 1 for every v
  // from 1, and 0 stays 0.
  for (int v = 0; v < 256; ++v) same[v] = uint8_t(v);
  for (const TransitionKernels* k : every_set()) {
    for (int a : {1, 100, 254}) {
      Bytes dst(256);
      k->blend_fade(dst.data(), same.data(), same.data(), a, 256);
      for (int v = 0; v < 256; ++v) ASSERT_EQ(dst[v], v == 0 ? 0 : v - 1) << k->name << " a " << a;
    }
  }
}

// Buffers exactly `count` long, so the sanitizer sees any write past them.
TEST(TransitionKernels, OnlyWholeBlocksAreWritten) {
  // `written` is how many leading bytes must change for a run of `count`.
  struct Run {
    Kind kind;
    int count, written;
  };
  const Run runs[] = {
      {Kind::fade, 20, 16}, {Kind::mask, 20, 16}, {Kind::soft, 20, 16}, {Kind::fade, 7, 0},
      {Kind::soft, 7, 0},   {Kind::mask, 15, 0},  {Kind::mask, 31, 16}, {Kind::fade, 8, 8},
      {Kind::soft, 47, 40}, {Kind::fade, 0, 0},   {Kind::mask, -16, 0}, {Kind::fade, 71, 64},
  };
  for (const TransitionKernels* k : every_set()) {
    for (const Run& r : runs) {
      // A zero or negative count gets empty buffers, so any write at all lands outside them.
      const size_t size = r.count > 0 ? size_t(r.count) : 0;
      // From 0, to 255, mask 255 at progress 254 gives 253, 255 and 254 for fade, mask and soft.
      // None of these is 0x5A, so every written byte is seen.
      const Bytes from(size, 0), to(size, 255), mask(size, 255);
      Bytes dst(size, 0x5A);
      run(*k, r.kind, dst.data(), from.data(), to.data(), mask.data(), 254, r.count);
      for (size_t i = 0; i < size; ++i) {
        // A byte must change exactly when it lies below `written`. This catches both a missing
        // write and a stray one inside the buffer.
        ASSERT_EQ(dst[i] != 0x5A, int(i) < r.written)
            << k->name << " " << kind_name(r.kind) << " count " << r.count << " byte " << i;
      }
    }
  }
}

// Holds the SIMD sets and a fixed random source. Each test checks every SIMD set against the
// scalar kernels.
class TransitionDifferential : public testing::Test {
protected:
  void SetUp() override {
    for (const TransitionKernels* k : every_set())
      if (k != &scalar_transition_kernels()) simd.push_back(k);
    // Skipping in SetUp skips the test body as well.
    if (simd.empty()) GTEST_SKIP() << "no SIMD kernels on this machine";
  }

  // Each kernel at each progress on the same inputs; the whole destination,
  // past the written bytes included, must match the reference.
  void compare(const Bytes& f, const Bytes& t, const Bytes& m, int offset, int count, const char* what,
               const std::vector<int>& progress = {-5, 0, 1, 2, 64, 127, 128, 129, 200, 253, 254, 255, 300}) {
    for (Kind kind : kinds) {
      for (int a : progress) {
        // The reference and each candidate start from the same 0x5A fill. The comparison covers
        // the whole buffer, so bytes before `offset` and after `count` must stay untouched. The
        // default progress list includes -5 and 300, outside 0..255.
        Bytes expected(f.size(), 0x5A);
        run(scalar_transition_kernels(), kind, expected.data() + offset, f.data() + offset, t.data() + offset,
            m.data() + offset, a, count);
        for (const TransitionKernels* k : simd) {
          Bytes actual(f.size(), 0x5A);
          run(*k, kind, actual.data() + offset, f.data() + offset, t.data() + offset, m.data() + offset, a, count);
          ASSERT_TRUE(actual == expected) << k->name << " " << kind_name(kind) << " a " << a << " " << what
                                          << " offset " << offset << " count " << count;
        }
      }
    }
  }

  // Inside the class, `random()` calls the member engine, not the C library function. The cast
  // keeps the low byte of each draw.
  Bytes random_bytes(size_t size) {
    Bytes b(size);
    for (uint8_t& v : b) v = uint8_t(random());
    return b;
  }

  // A fixed seed makes every run repeatable. Each call continues the sequence, so f, t and m
  // differ.
  std::mt19937 random{26};
  std::vector<const TransitionKernels*> simd;
};

TEST_F(TransitionDifferential, RandomFullScreen) {
  // 1280 × 720 pixels at 4 bytes is 3,686,400 bytes, and only three progress values are used.
  const size_t size = 1280 * 720 * 4;
  const Bytes f = random_bytes(size), t = random_bytes(size), m = random_bytes(size);
  compare(f, t, m, 0, int(size), "full screen", {1, 128, 254});
}

TEST_F(TransitionDifferential, EdgeBytes) {
  // Every pairing of 0, 1, 127, 128, 254 and 255 in from, to and mask.
  const uint8_t edges[] = {0, 1, 127, 128, 254, 255};
  Bytes f, t, m;
  // 6 × 6 × 6 = 216 triples, padded to 224 (a multiple of 32) with 0, 255 and 128.
  for (uint8_t x : edges)
    for (uint8_t y : edges)
      for (uint8_t z : edges) f.push_back(x), t.push_back(y), m.push_back(z);
  while (f.size() % 32) f.push_back(0), t.push_back(255), m.push_back(128);
  compare(f, t, m, 0, int(f.size()), "edge bytes");
}

TEST_F(TransitionDifferential, ShortUnalignedRuns) {
  const Bytes f = random_bytes(120), t = random_bytes(120), m = random_bytes(120);
  // Offsets 1, 3 and 8 shift the pointers off their alignment. Counts run from -1 until count +
  // offset reaches 110, so at least ten trailing bytes of the 120 are always checked untouched.
  for (int offset : {0, 1, 3, 8})
    for (int count = -1; count + offset <= 110; ++count) compare(f, t, m, offset, count, "short run");
}

}  // namespace
