// Frames::Load: picking the reader, the stream's position, images and sprites.
#include <gtest/gtest.h>

#include <stdexcept>

#include "graphics/image.h"
#include "tests/graphics/fixtures.h"
#include "tests/support/jpeg_fixture.h"
#include "tests/support/log_lines.h"

using test::pixel;

namespace {

// Builds a 1 x 1 greyscale PNG whose single sample is `gray`, with an oFFs chunk placing it at (4,
// -6). The -6 is written as its uint32 bit pattern, and the closing zero byte is the unit byte.
// The sprite test below reads these offsets back.
std::string tiny_png(uint8_t gray) {
  return test::make_png(1, 8, 0, {std::string(1, char(gray))},
                        test::png_chunk("oFFs", test::be32(4) + test::be32(uint32_t(-6)) + '\0'));
}

// As libjpeg writes CMYK: no JFIF header, Adobe's APP14 first.
const std::string& cmyk_jpeg() {
  // Built once on the first call and then reused, because the case table needs the file both as
  // input and for its size in the expected position.
  static const std::string file = [] {
    test::jpeg_spec spec;
    spec.color_space = JCS_CMYK;
    spec.samples = test::gradient(spec.width, spec.height, 4);
    return test::make_jpeg(spec);
  }();
  return file;
}

}  // namespace

// Only the first four bytes choose a reader. Input shorter than that, or with an unknown magic,
// fails at position 0 with "unknown format". A known magic hands the stream to its reader, and the
// error then names where that reader stopped, for example 54 after the 14 + 40 header bytes of a
// bitmap.
TEST(FramesLoad, TheFirstFourBytesPickTheReaderAndFailuresNameTheStream) {
  struct Case {
    const char* what;
    std::string file;
    std::vector<std::string> log;
  };
  const Case cases[] = {
      {"empty", "", {"unknown format (read are PNG, JPEG, PSD, MNG and BMP)", "load error: s.img[0]"}},
      {"two bytes of a bitmap", "BM", {"unknown format (read are PNG, JPEG, PSD, MNG and BMP)", "load error: s.img[0]"}},
      {"three bytes", "\x89PN", {"unknown format (read are PNG, JPEG, PSD, MNG and BMP)", "load error: s.img[0]"}},
      {"JPEG without APP0 or APP1", "\xFF\xD8\xFF\xDB" + std::string(20, '\0'),
       {"unknown format (read are PNG, JPEG, PSD, MNG and BMP)", "load error: s.img[0]"}},
      {"a CMYK JPEG, Adobe's marker first", cmyk_jpeg(),
       {"jpeg error: a CMYK JPEG, a colour model not read (read are greyscale, YCbCr and RGB JPEGs)",
        "load error: s.img[" + std::to_string(cmyk_jpeg().size()) + "]"}},
      {"text", "hello world", {"unknown format (read are PNG, JPEG, PSD, MNG and BMP)", "load error: s.img[0]"}},
      {"BM then anything goes to the bitmap reader", "BMxx" + std::string(60, 'x'),
       {"'bi.biSize' must be sizeof(BITMAPINFOHEADER)", "load error: s.img[54]"}},
      {"JPEG APP0 then garbage", "\xFF\xD8\xFF\xE0" + std::string(20, 'x'),
       {"jpeg error: JPEG datastream contains no image", "load error: s.img[24]"}},
  };
  // Removing ERROR.txt before each case lets the log comparison below see only that case's lines.
  // The thrown text must equal the last logged line.
  for (const Case& c : cases) {
    std::remove("ERROR.txt");
    test::bytes_in in(c.file, "s.img");
    Frames frames;
    // The set starts with a frame and a width, so every case loads into a set that already holds
    // state.
    frames.push_back(Frame());
    frames.width = 3;
    try {
      frames.Load(in);
      ADD_FAILURE() << c.what << " loaded";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(e.what(), c.log.back()) << c.what;
    }
    EXPECT_EQ(test::logged_messages(), c.log) << c.what;
  }
}

TEST(FramesLoad, StartsFromTheStreamsPositionAndResetsTheSet) {
  test::bytes_in in("skip" + tiny_png(9));
  in.seek(4);
  Frames frames;
  frames.resize(3);
  frames.Create(4, 2, 2);
  frames.alpha = true;
  frames.x = 5;
  frames.width = frames.height = frames.loop_start = frames.loop_count = 7;
  frames.Load(in);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames.Data(), nullptr);
  EXPECT_FALSE(frames.alpha);
  EXPECT_EQ(frames.x, 0);
  EXPECT_EQ(frames.width + frames.height + frames.loop_start + frames.loop_count, 0);
  EXPECT_EQ(pixel(frames[0], 0, 0), 0xFF090909u);

  // An unknown magic at position 5 reports that position: the stream was put back.
  test::bytes_in later("12345abcdefgh", "x");
  // Here the bytes at position 5 are "abcd". The error reports 5 rather than 9, so the four magic
  // bytes that were read were given back to the stream before failing.
  later.seek(5);
  EXPECT_THROW(frames.Load(later), std::runtime_error);
  EXPECT_EQ(test::logged_messages().back(), "load error: x[5]");
}

TEST(FramesLoad, ImagesAndSpritesTakeTheFrameAndChangeOnlyOnSuccess) {
  Sprite sprite;
  {
    test::bytes_in in(tiny_png(200));
    load_sprite(sprite, in);
  }
  ASSERT_EQ(sprite.Width(), 1);
  EXPECT_EQ(pixel(sprite, 0, 0), 0xFFC8C8C8u);
  // The sprite is flagged as having alpha even though the greyscale PNG has no alpha channel, and
  // it takes the oFFs offsets (4, -6).
  EXPECT_TRUE(sprite.alpha);
  EXPECT_EQ(sprite.x, 4);
  EXPECT_EQ(sprite.y, -6);

  Image image;
  {
    test::bytes_in in(tiny_png(7));
    load_image(image, in);
  }
  EXPECT_EQ(pixel(image, 0, 0), 0xFF070707u);

  // Each target is compared with a copy taken before the failing loads. A load that swapped in a
  // new buffer would make the Data() pointers differ.
  Image kept = image;
  Sprite kept_sprite = sprite;
  test::bytes_in bad("not an image");
  EXPECT_THROW(load_image(image, bad), std::runtime_error);
  // Rewound so the sprite load sees the same bytes from the start.
  bad.seek(0);
  EXPECT_THROW(load_sprite(sprite, bad), std::runtime_error);
  EXPECT_EQ(image.Data(), kept.Data());
  EXPECT_EQ(sprite.Data(), kept_sprite.Data());
  EXPECT_EQ(sprite.x, 4);
}
