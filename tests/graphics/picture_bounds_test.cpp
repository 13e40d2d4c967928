// Every reader refuses a picture whose decoded size is past the bound before
// decoding it, whatever the file's own size allows: a small file must not
// take gigabytes. The refusal names the sizes, and the load error the file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/image.h"
#include "tests/graphics/fixtures.h"
#include "tests/graphics/load_helpers.h"
#include "tests/graphics/psd_fixtures.h"
#include "tests/support/jpeg_fixture.h"
#include "tests/support/png_fixture.h"

namespace picture_bounds {
namespace {

using test::be16;
using test::be32;
using test::le16;
using test::le32;

const char kBound[] = " (read are up to 256 MiB decoded)";

// A grey PNG whose rows are all zeros, deflated whole: a one-bit picture of
// 23000 x 23000 takes some 64 KB.
std::string blank_png(uint32_t width, uint32_t height, int depth) {
  const std::string row(1 + (size_t(width) * size_t(depth) + 7) / 8, '\0');
  std::string raw;
  raw.reserve(row.size() * height);
  for (uint32_t k = 0; k < height; ++k) raw += row;
  return test::kPngSignature + test::png_ihdr(width, height, depth, 0) +
         test::png_chunk("IDAT", test::zlib_compress(raw)) + test::png_chunk("IEND", "");
}

// A 24-bit bitmap of width x 1 holding `held` bytes of its row.
std::string wide_bmp(int32_t width, uint32_t held) {
  const uint32_t row = (uint32_t(width) * 3 + 3) & ~3u;
  return "BM" + le32(54 + row) + le32(0) + le32(54) + le32(40) + le32(uint32_t(width)) + le32(1) + le16(1) +
         le16(24) + le32(0) + le32(row) + le32(0) + le32(0) + le32(0) + le32(0) + std::string(held, '\0');
}
std::string wide_bmp(int32_t width) { return wide_bmp(width, (uint32_t(width) * 3 + 3) & ~3u); }

std::string psd_composite(uint32_t width, uint32_t height) {
  test::psd_doc doc;
  doc.width = width;
  doc.height = height;
  doc.merged = be16(0) + std::string(3 * size_t(width) * height, '\0');
  return test::psd_file(doc);
}

// One row whose PackBits data is `data` zero bytes: room for 128 pixels a byte.
std::string psd_packed_composite(uint32_t width, uint32_t data) {
  test::psd_doc doc;
  doc.width = width;
  doc.height = 1;
  doc.merged = be16(1) + be16(uint16_t(data)) + be16(0) + be16(0) + std::string(data, '\0');
  return test::psd_file(doc);
}

const std::string kMng("\x8AMNG\r\n\x1A\n", 8);
std::string mng(const std::vector<std::string>& pngs) {
  std::string file = kMng + test::png_chunk("MHDR", be32(8192) + be32(8192) + be32(0) + std::string(16, '\0'));
  for (const std::string& png : pngs) file += png.substr(8);
  return file + test::png_chunk("MEND", "");
}

// One row of 2^26 + 1 pixels: a quarter of a byte past the bound.
constexpr uint32_t kPastWidth = (1u << 26) + 1;
const std::string kPastRow =
    "picture too large: 67108865x1, 268435460 bytes decoded (read are up to 256 MiB decoded, 268435456 bytes)";

// A progressive JPEG of 64 x 32 whose scans number `scans`: libjpeg's own
// valid script up to 2,090, the last scan repeated past that.
std::string scanned_jpeg(int scans) {
  test::jpeg_spec spec;
  spec.width = 64;
  spec.height = 32;
  spec.samples = test::gradient(64, 32, 3);
  spec.scans = scans < 2090 ? scans : 2090;
  return test::repeat_last_scan(test::make_jpeg(spec), scans - spec.scans);
}
const std::string kTooManyScans =
    "picture too costly to decode: 64x32, a progressive JPEG of more than 256 scans (read are up to 256 scans)";

// A grey progressive JPEG of 256 x 256 in libjpeg's default script of six
// scans, its last (a refinement of every AC coefficient) written until the
// file holds `scans`: each repeat goes over the whole picture again, and
// carries little more than end-of-band runs.
std::string refined_jpeg(int scans) {
  test::jpeg_spec spec;
  spec.width = spec.height = 256;
  spec.color_space = JCS_GRAYSCALE;
  spec.samples = test::gradient(256, 256, 1);
  spec.progressive = true;
  return test::repeat_last_scan(test::make_jpeg(spec), scans - 6);
}
const std::string kTooCostly =
    "picture too costly to decode: 256x256, a progressive JPEG whose scans go over the picture more than 64 times "
    "(read are up to 64 times)";

// A PNG whose IDAT fails its CRC: read, it fails at once.
std::string damaged_png() {
  std::string png = blank_png(8, 8, 8);
  const size_t idat = png.find("IDAT");
  png[idat + 6] ^= 0x55;
  return png;
}

TEST(PictureBounds, EveryReaderRefusesPastTheBoundBeforeDecoding) {
  struct Case {
    const char* what;
    std::string file;
    const char* name;
    std::string message;
  };
  test::psd_layer wide_layer;
  wide_layer.right = int32_t(kPastWidth);
  wide_layer.bottom = 1;
  wide_layer.channels.push_back({0, test::psd_raw(std::string(600 * 1024, '\0'))});
  // A layer whose channel is cut under a composite past the bound with it.
  test::psd_layer cut_layer = test::psd_flat_layer({"cut", 0, 0, 2, 2, 0xFF102030});
  cut_layer.channels[0].extra_length = 1;
  test::psd_doc big_composite;
  big_composite.width = big_composite.height = 8192;
  big_composite.layers = test::psd_layer_section({cut_layer});
  big_composite.merged = be16(1) + std::string(3 * 8192 * 2, '\0') + std::string(600 * 1024, '\0');
  const std::vector<Case> cases = {
      {"PNG: a one-bit 23000 x 23000 in 64 KB", blank_png(23000, 23000, 1), "thumb.png",
       std::string("picture too large: 23000x23000, 2018 MiB decoded") + kBound},
      {"PNG: one row of pixels past", blank_png(8193, 8192, 1), "tall.png",
       "picture too large: 8193x8192, 268468224 bytes decoded (read are up to 256 MiB decoded, 268435456 bytes)"},
      {"JPEG: 23000 x 23000 padded to 130 KB", test::claimed_jpeg(23000, 23000, 130 * 1024), "thumb.jpg",
       std::string("picture too large: 23000x23000, 2018 MiB decoded") + kBound},
      // 256 MiB of pixels and 192 MiB of coefficients for the scans.
      {"JPEG: progressive, its coefficients past", test::claimed_jpeg(8192, 8192, 20 * 1024, true), "prog.jpg",
       std::string("picture too large: 8192x8192, 448 MiB decoded with the decoder's buffers") + kBound},
      {"JPEG: 257 scans", scanned_jpeg(257), "scans.jpg", kTooManyScans},
      {"JPEG: every coefficient refined bit by bit, 2,090 scans", scanned_jpeg(2090), "scans.jpg", kTooManyScans},
      {"JPEG: 20,066 scans", scanned_jpeg(20066), "scans.jpg", kTooManyScans},
      {"JPEG: 255 scans, each over the whole picture", refined_jpeg(255), "refined.jpg", kTooCostly},
      {"JPEG: 100 scans, each over the whole picture", refined_jpeg(100), "refined.jpg", kTooCostly},
      {"JPEG: a side past the library's", test::claimed_jpeg(65501, 8, 0), "wide.jpg",
       "jpeg error: Maximum supported image dimension is 65500 pixels"},
      {"BMP: one row past", wide_bmp(int32_t(kPastWidth), 13 << 20), "wide.bmp", kPastRow},
      {"PSD: the composite", psd_packed_composite(kPastWidth, 600 * 1024), "wide.psd", kPastRow},
      {"PSD: a layer", test::psd_layered(2, 2, std::vector<test::psd_layer>{wide_layer}), "layer.psd", kPastRow},
      // Weighed before the damaged layer is read.
      {"PSD: the layers and the composite", test::psd_file(big_composite), "big.psd",
       "picture too large: 8192x8192, 268435472 bytes decoded with the file's other pictures (read are up to "
       "256 MiB decoded, 268435456 bytes)"},
      // Each within the bound, the two together past it.
      {"MNG: two embedded pictures", mng({blank_png(8192, 4097, 1), blank_png(8192, 4097, 1)}), "two.mng",
       "picture too large: 8192x4097, 268500992 bytes decoded with the file's other pictures (read are up to "
       "256 MiB decoded, 268435456 bytes)"},
      // Weighed before the damaged first picture is decoded.
      {"MNG: a damaged picture, then one past", mng({damaged_png(), blank_png(8192, 8192, 1)}), "late.mng",
       "picture too large: 8192x8192, 268435712 bytes decoded with the file's other pictures (read are up to "
       "256 MiB decoded, 268435456 bytes)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::string> log = test::load_failure(c.file, c.name);
    EXPECT_EQ(log.size(), 2u) << testing::PrintToString(log);
    if (log.size() != 2) continue;
    EXPECT_EQ(log[0], c.message);
    EXPECT_EQ(log[1].rfind(std::string("load error: ") + c.name + "[", 0), 0u) << log[1];
  }
}

// A side is no bound: long pictures load whole, up to what a format's library
// takes (65500 for a JPEG).
TEST(PictureBounds, LongPicturesAndThoseAtTheBoundLoad) {
  struct Case {
    const char* what;
    std::string file;
    int width, height;
  };
  const std::vector<Case> cases = {
      {"PNG", blank_png(1, 100000, 8), 1, 100000},
      {"JPEG", test::claimed_jpeg(65500, 8, 0), 65500, 8},
      {"progressive JPEG", test::claimed_jpeg(1280, 17000, 8 * 1024, true), 1280, 17000},
      {"progressive JPEG of 256 scans", scanned_jpeg(256), 64, 32},
      // Some 48 times over: libjpeg's and ImageMagick's scripts go 4 times,
      // a 75-scan cjpeg script 15.
      {"progressive JPEG of 50 scans, each over the whole picture", refined_jpeg(50), 256, 256},
      {"BMP", wide_bmp(17000), 17000, 1},
      {"PSD", psd_composite(17000, 1), 17000, 1},
      {"MNG at the bound", mng({blank_png(8192, 4096, 1), blank_png(8192, 4096, 1)}), 8192, 4096},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Frames frames = test::load_bytes(c.file, "edge");
    const Sprite& s = frames.Data() ? static_cast<const Sprite&>(frames) : frames.front();
    EXPECT_EQ(s.Width(), c.width);
    EXPECT_EQ(s.Height(), c.height);
  }
}

}  // namespace
}  // namespace picture_bounds
