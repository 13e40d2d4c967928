// Image, Sprite, Frame and Frames: creation, sizes, sharing and copies.
#include "graphics/image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include "tests/support/log_lines.h"

namespace {

// Checks every accessor at once, so a test can assert that an image holds no store and has no
// depth, width, height, pitch or size.
void expect_empty(const Image& image) {
  EXPECT_EQ(image.Data(), nullptr);
  EXPECT_EQ(image.Depth(), 0);
  EXPECT_EQ(image.Width(), 0);
  EXPECT_EQ(image.Height(), 0);
  EXPECT_EQ(image.Pitch(), 0);
  EXPECT_EQ(image.Size(), 0);
}

}  // namespace

// Arguments run depth, width, height. Pitch is depth times width and size is pitch times height:
// Create(4, 2, 3) gives pitch 4 × 2 = 8 and size 8 × 3 = 24, and all 24 bytes start at zero.
TEST(Image, CreateMakesZeroPixelsAndAZeroSizeKeepsTheOldStore) {
  Image image;
  expect_empty(image);
  image.Clear();  // nothing to clear, must not fault

  image.Create(4, 2, 3);
  ASSERT_NE(image.Data(), nullptr);
  EXPECT_EQ(image.Pitch(), 8);
  EXPECT_EQ(image.Size(), 24);
  for (int i = 0; i < 24; ++i) EXPECT_EQ(image.Data()[i], 0) << i;

  image.Data()[5] = 7;
  const uint8_t* before = image.Data();
  // A zero depth, width or height is not an error. Each of the three calls leaves the previous
  // store, the width of 2 and the byte written at index 5 untouched.
  for (auto [d, w, h] : {std::tuple{0, 1, 1}, {4, 0, 10}, {4, 10, 0}}) {
    image.Create(d, w, h);
    EXPECT_EQ(image.Data(), before);
    EXPECT_EQ(image.Width(), 2);
    EXPECT_EQ(image.Data()[5], 7);
  }
}

TEST(Image, NegativeOrOversizeSizesFailAndKeepTheOldStore) {
  struct Case {
    int depth, width, height;
  };
  // Negative values fail, and so do products past 32 bits. For example, 4 × 65536 × 65536 is 2^34,
  // 4 × 32768 × 16384 is 2^31 (one past INT32_MAX), and 1 × INT32_MAX × 2 also overflows.
  const Case cases[] = {{4, -1, 10},          {4, 10, -1},          {-4, 1, 1},
                        {4, INT32_MIN, -1},   {4, 65536, 65536},    {4, 32768, 16384},
                        {1, INT32_MAX, 2}};
  for (const Case& c : cases) {
    Image image;
    image.Create(4, 1, 1);
    const uint8_t* before = image.Data();
    try {
      image.Create(c.depth, c.width, c.height);
      ADD_FAILURE() << c.depth << " " << c.width << " " << c.height << " was accepted";
    } catch (const std::runtime_error& e) {
      // The thrown message names Buffer::Create, whichever argument was bad.
      EXPECT_NE(std::string(e.what()).find("Buffer::Create"), std::string::npos) << e.what();
    }
    // A refused Create leaves the image exactly as the 4 × 1 × 1 call made it.
    EXPECT_EQ(image.Data(), before);
    EXPECT_EQ(image.Width(), 1);
    EXPECT_EQ(image.Height(), 1);
  }
}

// Copying an Image shares one pixel store. Create on one copy gives that copy a fresh, zeroed
// store, and the other copy keeps the old one.
TEST(Image, CopiesShareTheStoreUntilOneIsCreatedAnew) {
  Image a;
  a.Create(4, 2, 2);
  Image b = a;
  b.Data()[0] = 9;
  EXPECT_EQ(a.Data()[0], 9);  // shared pixels

  a.Create(4, 1, 1);
  EXPECT_EQ(a.Width(), 1);
  EXPECT_EQ(a.Data()[0], 0);
  EXPECT_EQ(b.Width(), 2);
  EXPECT_EQ(b.Data()[0], 9);

  b = b;  // self-assignment keeps the store
  EXPECT_EQ(b.Data()[0], 9);
  a = b;
  EXPECT_EQ(a.Data(), b.Data());
  // Release empties only b. The store lives on through a.
  b.Release();
  expect_empty(b);
  EXPECT_EQ(a.Data()[0], 9);  // a still holds the store
}

// Copy and Assign both give the target its own store with the same depth, width, height and bytes:
// 3 × 3 gives pitch 9, and times 2 rows gives size 18.
TEST(Image, CopyAndAssignDuplicatePixels) {
  Image a;
  a.Create(3, 3, 2);
  for (int i = 0; i < a.Size(); ++i) a.Data()[i] = static_cast<uint8_t>(i + 1);
  Image shared = a;

  for (bool assign : {false, true}) {
    Image b;
    assign ? b.Assign(a) : b.Copy(a);
    ASSERT_NE(b.Data(), a.Data());
    EXPECT_EQ(b.Depth(), 3);
    EXPECT_EQ(b.Width(), 3);
    EXPECT_EQ(b.Height(), 2);
    EXPECT_EQ(b.Pitch(), 9);
    ASSERT_EQ(b.Size(), 18);
    EXPECT_EQ(std::memcmp(a.Data(), b.Data(), 18), 0);
    // Clear zeroes b's private bytes only, so a's first byte is still 1.
    b.Clear();
    EXPECT_EQ(a.Data()[0], 1);
    EXPECT_EQ(b.Data()[17], 0);

    Image empty;
    // Copying or assigning from an empty image leaves the target empty too.
    assign ? b.Assign(empty) : b.Copy(empty);
    expect_empty(b);
  }

  // Copying from itself gives the image private pixels with the same bytes.
  a.Copy(a);
  ASSERT_NE(a.Data(), shared.Data());
  EXPECT_EQ(std::memcmp(a.Data(), shared.Data(), 18), 0);
  a.Data()[0] = 0;
  EXPECT_EQ(shared.Data()[0], 1);
}

// A default Frames has no frames, no alpha, and all sizes and loop fields at zero. Copying it
// copies each member, and the frames inside still share their pixel stores.
TEST(Image, SpritesFramesAndFrameSetsStartEmptyAndCopyMemberwise) {
  Frames set;
  EXPECT_FALSE(set.alpha);
  EXPECT_EQ(set.x, 0);
  EXPECT_TRUE(set.empty());
  EXPECT_EQ(set.width + set.height + set.loop_start + set.loop_count, 0);

  Frame f;
  EXPECT_EQ(f.delay, 0);
  f.Create(4, 1, 1);
  f.alpha = true;
  f.x = -3;
  f.name = "a";
  f.properties["k"] = "v";
  set.push_back(f);
  set.loop_count = -1;
  Frames copy = set;
  EXPECT_EQ(copy[0].Data(), f.Data());
  EXPECT_EQ(copy[0].x, -3);
  EXPECT_EQ(copy[0].properties.at("k"), "v");
  EXPECT_EQ(copy.loop_count, -1);
}

// Names are compared byte by byte with ASCII letters folded, and the first match in order wins.
// That is why "ABC" finds "abc" (delay 2) and not "ABC" (delay 3).
TEST(Image, FindComparesNamesWithAsciiLettersFolded) {
  Frames set;
  auto add = [&](const std::string& name, int delay) {
    Frame f;
    f.name = name;
    f.delay = delay;
    f.Create(4, 1, 1);
    set.push_back(f);
  };
  add("base", 1);
  add("abc", 2);
  add("ABC", 3);
  add("", 4);
  add("\x83\x41", 5);  // a double-byte name whose trail byte is 'A'

  struct Case {
    std::string name;
    int delay;  // 0: no match
  };
  // A folded byte after a lead byte still counts: "\x83\x61" finds the frame with delay 5, while
  // "\x83\x42" finds nothing.
  const Case cases[] = {{"ABC", 2}, {"abc", 2}, {"aBc", 2}, {"", 4},          {"ab", 0},
                        {"abcd", 0}, {"BASE", 1}, {"\x83\x61", 5}, {"\x83\x42", 0}};
  for (const Case& c : cases) {
    // With no match, Find returns a default Frame: no pixels, no properties and delay 0.
    Frame found = set.Find(c.name);
    EXPECT_EQ(found.delay, c.delay) << c.name;
    if (c.delay == 0) {
      EXPECT_EQ(found.Data(), nullptr);
      EXPECT_TRUE(found.properties.empty());
    } else {
      // Delays 1 to 5 were added in order, so delay minus one is the frame's index, and the found
      // frame shares that frame's pixels.
      EXPECT_EQ(found.Data(), set[c.delay - 1].Data());  // pixels shared
    }
  }
}

TEST(Image, SwapReversesBigEndianFields) {
  // Each swap reverses byte order. The last case shows a set top bit moving to the low byte with
  // no sign extension.
  EXPECT_EQ(swap16(0x1234), 0x3412);
  EXPECT_EQ(swap32(0x12345678u), 0x78563412u);
  EXPECT_EQ(swap32(0xFF000080u), 0x800000FFu);
}
