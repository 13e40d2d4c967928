// The picture loaders: each kind's extension order and bare-name fallback,
// archives before loose files, and the mask image of a sprite.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "graphics/image_resource.h"
#include "pack/pack_storage.h"
#include "tests/graphics/fixtures.h"
#include "tests/support/pack_writer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/units.h"

namespace {

namespace fs = std::filesystem;

using File = test::ResourceFile;

// An RGBA picture whose pixel i is (R, G, B, A) = (i, 100 + i, 200 - i, seed + i);
// a width tells the files apart.
std::string picture(uint32_t width, uint32_t height, int seed = 0, int32_t x = 0, int32_t y = 0) {
  // Pixel bytes wrap through char. For example, with seed 10, pixel 3 is (3, 103, 197, 13).
  // Pictures of different widths tell the tests which file a loader picked.
  std::vector<std::string> rows;
  for (uint32_t r = 0; r < height; ++r) {
    std::string row;
    for (uint32_t c = 0; c < width; ++c) {
      int i = static_cast<int>(r * width + c);
      row += {char(i), char(100 + i), char(200 - i), char(seed + i)};
    }
    rows.push_back(row);
  }
  std::string offsets;
  // An oFFs chunk is written only when an offset is non-zero, so a picture at (0, 0) carries none.
  if (x || y) offsets = test::png_chunk("oFFs", test::be32(uint32_t(x)) + test::be32(uint32_t(y)) + '\0');
  return test::make_png(width, 8, 6, rows, offsets);
}

// The same picture without an alpha channel.
std::string opaque_picture(uint32_t width, uint32_t height) {
  // Colour type 2 with every byte 0x40: a mid grey with no alpha channel.
  std::vector<std::string> rows(height, std::string(width * 3, '\x40'));
  return test::make_png(width, 8, 2, rows);
}

// Each test owns a resource store unit for its lifetime. The loaders search the files placed under
// "image/actor".
class ImageResource : public testing::Test {
protected:
  // Each placing starts from an empty store.
  void place(const std::vector<File>& files) {
    // The restart drops files from the previous case, so a case can only find its own files.
    store_.Restart();
    test::place_resources("image/actor", files);
  }

  test::Units store_{kResourceStoreUnit};
};

// What load_sprite alone makes of the bytes.
Sprite sprite_of(const std::string& bytes) {
  test::bytes_in in(bytes);
  Sprite s;
  load_sprite(s, in);
  return s;
}

// Copies exactly Size() raw bytes, so whole images can be compared, or an empty image gives an
// empty string.
std::string pixels(const Image& image) {
  return std::string(reinterpret_cast<const char*>(image.Data()), static_cast<size_t>(image.Size()));
}

struct Loader {
  const char* kind;
  const char* first;
  const char* second;
  // The width of what was loaded, 0 for a miss; -1 marks an untouched target.
  std::function<int(const char* name)> width;
};

const Loader loaders[] = {
    {"image", "png", "jpg",
     [](const char* name) {
       Image image;
       // A 99-pixel-wide image at depth 4 acts as the sentinel that a miss must leave alone.
       image.Create(4, 99, 1);
       if (!load_image_resource(image, "image/actor", name)) return image.Width() == 99 ? 0 : -1;
       return image.Width();
     }},
    {"sprite", "png", "jpg",
     [](const char* name) {
       Sprite sprite;
       sprite.x = 99;
       if (!load_sprite_resource(sprite, "image/actor", name)) return sprite.x == 99 ? 0 : -1;
       return sprite.Width();
     }},
    {"frames", "mng", "psd",
     [](const char* name) {
       Frames frames;
       frames.width = 99;
       if (!load_frames_resource(frames, "image/actor", name)) return frames.width == 99 ? 0 : -1;
       // A PNG loaded as frames gives one frame and no composite data, so the width then comes
       // from frame 0.
       return frames.Data() ? frames.Width() : frames.at(0).Width();
     }},
};

// The loader does not look inside: every file here is a PNG, whatever its name.
TEST_F(ImageResource, EachKindTriesItsExtensionsThenTheBareName) {
  for (const Loader& l : loaders) {
    const std::string first = std::string("bg.") + l.first;
    const std::string second = std::string("bg.") + l.second;
    struct Case {
      const char* what;
      std::vector<File> files;
      const char* name;
      int width;
    };
    // In each File the bool marks an archived file. Every body is a PNG, so the width alone shows
    // the pick: 1 is the first extension, 2 the second, 3 the bare name, 4 the archived copy, 5
    // the name asked with its own extension. A name with an extension of another kind, "bg.txt",
    // is never tried.
    const std::vector<Case> cases = {
        {"first before second and bare",
         {{false, "bg", picture(3, 1)}, {false, second, picture(2, 1)}, {false, first, picture(1, 1)}}, "bg", 1},
        {"second before bare", {{false, "bg", picture(3, 1)}, {false, second, picture(2, 1)}}, "bg", 2},
        {"bare alone", {{false, "bg", picture(3, 1)}}, "bg", 3},
        {"loose first before archived second", {{true, second, picture(2, 1)}, {false, first, picture(1, 1)}},
         "bg", 1},
        {"archive before loose", {{false, first, picture(1, 1)}, {true, first, picture(4, 1)}}, "bg", 4},
        {"own extension alone", {{false, first, picture(1, 1)}, {false, "bg.bmp", picture(5, 1)}}, "bg.bmp", 5},
        {"another kind's file", {{false, "bg.txt", picture(1, 1)}}, "bg", 0},
        {"nothing", {}, "bg", 0},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << l.kind << ": " << c.what);
      place(c.files);
      EXPECT_EQ(l.width(c.name), c.width);
    }
  }
}

TEST_F(ImageResource, SpriteWithoutExtensionTakesItsMask) {
  // The main picture sits at (0, 7) and the mask at (5, 9). After merging, the main's zero x
  // becomes 5, while its non-zero y of 7 stays and the mask's 9 is dropped.
  const std::string main = picture(2, 2, 10, 0, 7);
  const std::string mask = picture(2, 2, 50, 5, 9);
  struct Case {
    const char* what;
    std::vector<File> files;
    const char* name;
    bool masked;
  };
  // A mask is looked for only when the name has no extension, as the name plus "_", tried with the
  // extensions and then bare. A mask whose width or height differs from the main picture is
  // ignored, and the sprite loads plain.
  const std::vector<Case> cases = {
      {"mask beside it", {{false, "ch01.png", main}, {false, "ch01_.png", mask}}, "ch01", true},
      {"mask in the archive", {{false, "ch01.png", main}, {true, "ch01_.jpg", mask}}, "ch01", true},
      {"bare mask name", {{false, "ch01.png", main}, {false, "ch01_", mask}}, "ch01", true},
      {"asked with an extension",
       {{false, "ch01.png", main}, {false, "ch01_.png", mask}, {false, "ch01.png_", mask}},
       "ch01.png",
       false},
      {"no mask", {{false, "ch01.png", main}}, "ch01", false},
      {"mask of another width", {{false, "ch01.png", main}, {false, "ch01_.png", picture(3, 2)}}, "ch01", false},
      {"mask of another height", {{false, "ch01.png", main}, {false, "ch01_.png", picture(2, 1)}}, "ch01", false},
  };
  const Sprite plain = sprite_of(main);
  const Sprite m = sprite_of(mask);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    place(c.files);
    Sprite sprite;
    ASSERT_TRUE(load_sprite_resource(sprite, "image/actor", c.name));
    if (!c.masked) {
      EXPECT_EQ(pixels(sprite), pixels(plain));
      EXPECT_EQ(sprite.alpha, plain.alpha);
      EXPECT_EQ(sprite.x, 0);
      EXPECT_EQ(sprite.y, 7);
      continue;
    }
    std::string expected = pixels(plain);
    // The alpha byte at offset 3 of each pixel becomes the mask's byte 0, which is blue in the
    // 0xAARRGGBB layout. Mask pixel 0, for example, has blue 200.
    for (size_t i = 0; i < expected.size(); i += 4) expected[i + 3] = pixels(m)[i];
    EXPECT_EQ(pixels(sprite), expected);
    EXPECT_TRUE(sprite.alpha);
    EXPECT_EQ(sprite.x, 5);  // zero: the mask's
    EXPECT_EQ(sprite.y, 7);  // not zero: kept
  }
}

// Without the main "ch01" the mask alone is not enough. The load returns false and leaves both the
// pixels and x = 3 as they were.
TEST_F(ImageResource, MaskWithoutItsSpriteIsNotLoaded) {
  place({{false, "ch01_.png", picture(2, 2)}});
  Sprite sprite;
  sprite.x = 3;
  EXPECT_FALSE(load_sprite_resource(sprite, "image/actor", "ch01"));
  EXPECT_EQ(sprite.Data(), nullptr);
  EXPECT_EQ(sprite.x, 3);
}

// The opaque main picture gains alpha from its mask. The mask's blue is 200 - i, which gives the
// 0xC8 and 0xC7 below.
TEST_F(ImageResource, OpaqueSpriteGetsAlphaFromItsMask) {
  place({{false, "ch01.png", opaque_picture(2, 1)}, {false, "ch01_.png", picture(2, 1)}});
  Sprite sprite;
  ASSERT_TRUE(load_sprite_resource(sprite, "image/actor", "ch01"));
  EXPECT_TRUE(sprite.alpha);
  EXPECT_EQ(test::pixel(sprite, 0, 0), 0xC8404040u);  // alpha = the mask's blue, 200
  EXPECT_EQ(test::pixel(sprite, 1, 0), 0xC7404040u);
}

// A found file that cannot be read raises; the target stays as it was, except
// that a sprite whose mask fails keeps its main image.
TEST_F(ImageResource, UnreadableFilesRaiseTheLoadError) {
  // "bad.png" cannot be read at all. "good.png" loads, but its mask "good_.png" does not.
  place({{false, "bad.png", "not a picture"},
         {false, "good.png", picture(2, 2, 0, 0, 7)},
         {false, "good_.png", "not a picture either"}});
  for (const Loader& l : loaders) {
    if (std::strcmp(l.kind, "frames") == 0) continue;
    SCOPED_TRACE(l.kind);
    // A file that is found but cannot be read must raise, rather than come back as a miss through
    // width().
    EXPECT_THROW(l.width("bad"), std::runtime_error);
  }
  Sprite sprite;
  sprite.x = 42;
  try {
    load_sprite_resource(sprite, "image/actor", "bad");
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    // The error names the resolved file name and position 0, where its magic was refused.
    EXPECT_STREQ(e.what(), "load error: bad.png[0]");
  }
  EXPECT_EQ(sprite.Data(), nullptr);
  EXPECT_EQ(sprite.x, 42);

  // The main image has been read when the mask fails, so the sprite keeps its plain pixels and y =
  // 7 while the call still raises.
  EXPECT_THROW(load_sprite_resource(sprite, "image/actor", "good"), std::runtime_error);
  EXPECT_EQ(pixels(sprite), pixels(sprite_of(picture(2, 2, 0, 0, 7))));
  EXPECT_EQ(sprite.y, 7);
}

// merge_alpha_mask merges only when both images have depth 4 and the same width and height.
// Otherwise the sprite keeps its pixels, alpha flag and offsets. The mask is never changed in
// either case.
TEST(MergeAlphaMask, OnlySameSized32BitImagesMerge) {
  struct Shape {
    int depth, width, height, x, y;
  };
  struct Case {
    const char* what;
    Shape sprite, mask;
    bool merged;
    int x, y;
  };
  const std::vector<Case> cases = {
      {"both zero offsets", {4, 3, 2, 0, 0}, {4, 3, 2, 6, 8}, true, 6, 8},
      {"x kept", {4, 3, 2, -2, 0}, {4, 3, 2, 6, 8}, true, -2, 8},
      {"y kept", {4, 3, 2, 0, 5}, {4, 3, 2, 6, 8}, true, 6, 5},
      {"other width", {4, 3, 2, 0, 0}, {4, 2, 3, 6, 8}, false, 0, 0},
      {"other height", {4, 3, 2, 0, 0}, {4, 3, 1, 6, 8}, false, 0, 0},
      {"8-bit sprite", {1, 3, 2, 0, 0}, {4, 3, 2, 6, 8}, false, 0, 0},
      {"24-bit mask", {4, 3, 2, 0, 0}, {3, 3, 2, 6, 8}, false, 0, 0},
      {"both empty", {0, 0, 0, 0, 0}, {0, 0, 0, 6, 8}, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sprite sprite, mask;
    for (auto [image, shape] : {std::pair{&sprite, c.sprite}, std::pair{&mask, c.mask}}) {
      if (shape.depth) image->Create(shape.depth, shape.width, shape.height);
      // Bytes depend on the depth and the index, so the sprite and mask hold different data. A
      // depth-0 shape is never created and has Size 0.
      for (int32_t i = 0; i < image->Size(); ++i) image->Data()[i] = static_cast<uint8_t>(i * 7 + shape.depth);
      image->x = shape.x;
      image->y = shape.y;
    }
    const std::string before = pixels(sprite), mask_before = pixels(mask);
    merge_alpha_mask(sprite, mask);

    std::string expected = before;
    if (c.merged)
      for (size_t i = 0; i < expected.size(); i += 4) expected[i + 3] = mask_before[i];
    EXPECT_EQ(pixels(sprite), expected);
    EXPECT_EQ(pixels(mask), mask_before);
    EXPECT_EQ(sprite.alpha, c.merged);
    // After a merge, a sprite offset of zero takes the mask's value and a non-zero one is kept. In
    // "x kept", for example, -2 stays and y 0 becomes 8.
    EXPECT_EQ(sprite.x, c.merged ? c.x : c.sprite.x);
    EXPECT_EQ(sprite.y, c.merged ? c.y : c.sprite.y);
  }
}

}  // namespace
