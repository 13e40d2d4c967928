// The JPEG reader against libjpeg-turbo's own decodes, and damaged files.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include "graphics/image.h"
#include "tests/graphics/fixtures.h"
#include "tests/support/jpeg_fixture.h"
#include "tests/support/log_lines.h"

using test::pixel;

namespace {

// Wraps the bytes as a stream named "p.jpg" and seeks `skip` bytes in before loading. The name
// shows up in the load error line.
Frames load_jpeg(const std::string& file, int32_t skip = 0) {
  test::bytes_in in(file, "p.jpg");
  in.seek(skip);
  Frames frames;
  frames.Load(in);
  return frames;
}

// Every pixel equals the library's own decode, alpha 255.
void expect_library_pixels(const std::string& file, const Frame& f, const char* what) {
  std::vector<uint8_t> rgb = test::decode_rgb(file);
  ASSERT_EQ(rgb.size(), size_t(f.Width()) * f.Height() * 3) << what;
  int wrong = 0;
  for (int y = 0; y < f.Height(); ++y)
    for (int x = 0; x < f.Width(); ++x) {
      const uint8_t* p = &rgb[(size_t(y) * f.Width() + x) * 3];
      // Pixels pack as alpha, red, green, blue from the top byte down, so library RGB (255, 0, 0)
      // must read 0xFF000000 | 0xFF0000 = 0xFFFF0000.
      wrong += pixel(f, x, y) != (0xFF000000u | p[0] << 16 | p[1] << 8 | p[2]);
    }
  EXPECT_EQ(wrong, 0) << what;
}

}  // namespace

TEST(JpegReader, BaselineColourLoadsOpaqueInBgrOrder) {
  test::jpeg_spec spec;
  spec.samples.assign(17 * 9 * 3, 0);
  for (size_t i = 0; i < spec.samples.size(); i += 3) spec.samples[i] = 255;  // red
  std::string file = test::make_jpeg(spec);
  // The first marker is the JFIF APP0, so this is the ordinary file layout.
  ASSERT_EQ(file.substr(0, 4), "\xFF\xD8\xFF\xE0");
  Frames frames = load_jpeg(file);
  ASSERT_EQ(frames.size(), 1u);
  const Frame& f = frames[0];
  ASSERT_EQ(f.Width(), 17);
  ASSERT_EQ(f.Height(), 9);
  EXPECT_FALSE(f.alpha);
  EXPECT_EQ(f.x + f.y + f.delay, 0);
  // The set itself holds no pixels; only its frames do.
  EXPECT_EQ(frames.Data(), nullptr);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 17; ++x) {
      uint32_t p = pixel(f, x, y);
      EXPECT_EQ(p >> 24, 255u);
      // Lossy coding moves pure red slightly, so the checks allow 250 and up for red and 5 and
      // down for blue.
      EXPECT_GE((p >> 16) & 0xFF, 250u) << "red byte";
      EXPECT_LE(p & 0xFF, 5u) << "blue byte";
    }
  EXPECT_TRUE(test::logged_messages().empty());
}

TEST(JpegReader, EveryKindOfFileLoadsTheLibrarysOwnPixels) {
  struct Case {
    const char* what;
    J_COLOR_SPACE space;
    bool progressive, exif, arithmetic = false;
  };
  const Case cases[] = {
      {"baseline", JCS_RGB, false, false},
      {"progressive", JCS_RGB, true, false},
      {"grayscale", JCS_GRAYSCALE, false, false},
      {"grayscale progressive", JCS_GRAYSCALE, true, false},
      {"EXIF start", JCS_RGB, false, true},
      {"arithmetic coding", JCS_RGB, false, false, true},
  };
  for (const Case& c : cases) {
    test::jpeg_spec spec;
    spec.width = 45;
    spec.height = 31;
    spec.color_space = c.space;
    spec.samples = test::gradient(45, 31, c.space == JCS_GRAYSCALE ? 1 : 3);
    spec.progressive = c.progressive;
    spec.exif = c.exif;
    spec.arithmetic = c.arithmetic;
    std::string file = test::make_jpeg(spec);
    // The fourth byte of the file shows which APP marker comes first.
    EXPECT_EQ(uint8_t(file[3]), c.exif ? 0xE1 : 0xE0) << c.what;
    Frames frames = load_jpeg(file);
    expect_library_pixels(file, frames[0], c.what);
    if (c.space == JCS_GRAYSCALE) {
      uint32_t p = pixel(frames[0], 20, 20);
      // A greyscale file must come out with equal blue, green and red.
      EXPECT_EQ(p & 0xFF, (p >> 8) & 0xFF);
      EXPECT_EQ(p & 0xFF, (p >> 16) & 0xFF);
    }
  }
  EXPECT_TRUE(test::logged_messages().empty());
}

// A flat 1600 × 1200 picture compresses to very few bytes. It must still pass the reader's check
// against files claiming more pixels than their size can hold, which the refused-file test
// triggers.
TEST(JpegReader, FlatPicturesAreNotMistakenForOversizedClaims) {
  // Arithmetic coding packs a flat picture into very few bytes per pixel.
  for (bool arithmetic : {false, true}) {
    test::jpeg_spec spec;
    spec.width = 1600;
    spec.height = 1200;
    spec.samples.assign(size_t(1600) * 1200 * 3, 0x80);
    spec.arithmetic = arithmetic;
    spec.exif = true;
    std::string file = test::make_jpeg(spec);
    Frames frames = load_jpeg(file);
    EXPECT_EQ(frames[0].Width(), 1600) << arithmetic << ": " << file.size() << " bytes";
    EXPECT_EQ(pixel(frames[0], 1599, 1199), 0xFF808080u);
  }
}

TEST(JpegReader, ACutFileLoadsWithoutAnErrorOrALogLine) {
  test::jpeg_spec spec;
  spec.width = 64;
  spec.height = 64;
  spec.samples = test::gradient(64, 64, 3);
  std::string file = test::make_jpeg(spec);
  // The cuts drop the last two bytes, half the file, or all but 700 bytes. Each must still give
  // the full 64 × 64 frame with opaque pixels.
  for (size_t keep : {file.size() - 2, file.size() / 2, size_t(700)}) {
    Frames frames = load_jpeg(file.substr(0, keep));
    ASSERT_EQ(frames[0].Width(), 64) << keep;
    EXPECT_EQ(pixel(frames[0], 0, 0) >> 24, 255u);
  }
  EXPECT_TRUE(test::logged_messages().empty());
}

TEST(JpegReader, OnlyTheBytesAfterThePositionAreTheFile) {
  test::jpeg_spec spec;
  spec.width = 64;
  spec.height = 64;
  spec.samples = test::gradient(64, 64, 3);
  std::string whole = test::make_jpeg(spec);
  Frames at_start = load_jpeg(whole);
  // The 1000-byte prefix is skipped by the seek, so the reader must treat the stream position as
  // the start of the file.
  Frames later = load_jpeg(std::string(1000, '\xD9') + whole, 1000);
  expect_library_pixels(whole, later[0], "whole file after a prefix");

  // A cut file must end in the markers the reader supplies, not in bytes of
  // a buffer sized by the whole stream.
  std::string cut = whole.substr(0, whole.size() / 2);
  at_start = load_jpeg(cut);
  later = load_jpeg(std::string(1000, '\xD9') + cut, 1000);
  // The cut file after a prefix must decode to the same bytes as the cut file read from the start.
  ASSERT_EQ(later[0].Size(), at_start[0].Size());
  EXPECT_EQ(std::memcmp(later[0].Data(), at_start[0].Data(), at_start[0].Size()), 0);
}

// Each refused file throws runtime_error and logs exactly two lines: the library's or the reader's
// jpeg error, then a load error naming the stream and its byte count.
TEST(JpegReader, FilesTheLibraryRefusesEndInJpegErrorThenLoadError) {
  test::jpeg_spec cmyk;
  cmyk.color_space = JCS_CMYK;
  cmyk.samples = test::gradient(17, 9, 4);
  cmyk.exif = true;  // no JFIF header for CMYK
  std::string cmyk_file = test::make_jpeg(cmyk);

  test::jpeg_spec big;
  big.width = 16;
  big.height = 8;
  big.samples = test::gradient(16, 8, 3);
  std::string huge = test::make_jpeg(big);
  // The frame header's height and width sit 5 bytes after its marker, two bytes each.
  size_t sof = huge.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  huge.replace(sof + 5, 4, "\xFF\xF0\xFF\xF0");  // 65520 x 65520 from a few hundred bytes
  // 65500 is the library's own limit; stay below it with 60000 x 60000.
  huge.replace(sof + 5, 4, "\xEA\x60\xEA\x60");

  struct Case {
    const char* what;
    std::string file;
    std::string message;
  };
  const Case cases[] = {
      {"CMYK", cmyk_file,
       "jpeg error: a CMYK JPEG, a colour model not read (read are greyscale, YCbCr and RGB JPEGs)"},
      {"a frame header of height 0",
       std::string("\xFF\xD8\xFF\xE0\0\x10JFIF\0\1\1\0\0\1\0\1\0\0\xFF\xC0\0\1", 24) + std::string(40, '\0'),
       "jpeg error: Empty JPEG image (DNL not supported)"},
      {"dimensions far beyond the data", huge, "jpeg error: image larger than the file can hold"},
  };
  for (const Case& c : cases) {
    std::remove("ERROR.txt");
    EXPECT_THROW(load_jpeg(c.file), std::runtime_error) << c.what;
    std::vector<std::string> log = test::logged_messages();
    ASSERT_EQ(log.size(), 2u) << c.what;
    EXPECT_EQ(log[0], c.message) << c.what;
    // The bracketed number is the length of the whole input.
    EXPECT_EQ(log[1], "load error: p.jpg[" + std::to_string(c.file.size()) + "]") << c.what;
  }
}
