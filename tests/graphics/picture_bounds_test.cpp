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

const char kBound[] = " (read are up to 16384 pixels on a side and 256 MiB)";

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

// A 24-bit bitmap of width x 1.
std::string wide_bmp(int32_t width) {
  const uint32_t row = (uint32_t(width) * 3 + 3) & ~3u;
  return "BM" + le32(54 + row) + le32(0) + le32(54) + le32(40) + le32(uint32_t(width)) + le32(1) + le16(1) +
         le16(24) + le32(0) + le32(row) + le32(0) + le32(0) + le32(0) + le32(0) + std::string(row, '\0');
}

std::string psd_composite(uint32_t width, uint32_t height) {
  test::psd_doc doc;
  doc.width = width;
  doc.height = height;
  doc.merged = be16(0) + std::string(3 * size_t(width) * height, '\0');
  return test::psd_file(doc);
}

const std::string kMng("\x8AMNG\r\n\x1A\n", 8);
std::string mng(const std::vector<std::string>& pngs) {
  std::string file = kMng + test::png_chunk("MHDR", be32(8192) + be32(8192) + be32(0) + std::string(16, '\0'));
  for (const std::string& png : pngs) file += png.substr(8);
  return file + test::png_chunk("MEND", "");
}

TEST(PictureBounds, EveryReaderRefusesPastTheBoundBeforeDecoding) {
  struct Case {
    const char* what;
    std::string file;
    const char* name;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"PNG: a one-bit 23000 x 23000 in 64 KB", blank_png(23000, 23000, 1), "thumb.png",
       std::string("picture too large: 23000x23000, 2018 MiB decoded") + kBound},
      {"PNG: one side past", blank_png(16385, 1, 8), "wide.png",
       std::string("picture too large: 16385x1, 0 MiB decoded") + kBound},
      {"JPEG: 23000 x 23000 padded to 130 KB", test::claimed_jpeg(23000, 23000, 130 * 1024), "thumb.jpg",
       std::string("picture too large: 23000x23000, 2018 MiB decoded") + kBound},
      {"JPEG: one side past", test::claimed_jpeg(16385, 1, 0), "wide.jpg",
       std::string("picture too large: 16385x1, 0 MiB decoded") + kBound},
      {"BMP: one side past", wide_bmp(16385), "wide.bmp",
       std::string("picture too large: 16385x1, 0 MiB decoded") + kBound},
      {"PSD: the composite", psd_composite(16385, 1), "wide.psd",
       std::string("picture too large: 16385x1, 0 MiB decoded") + kBound},
      {"PSD: a layer", test::psd_layered(2, 2, std::vector<test::psd_flat>{{"wide", 0, 0, 16385, 1, 0xFF102030}}),
       "layer.psd",
       std::string("picture too large: 16385x1, 0 MiB decoded") + kBound},
      {"MNG: one embedded picture", mng({blank_png(16385, 1, 8)}), "wide.mng",
       std::string("picture too large: 16385x1, 0 MiB decoded") + kBound},
      // Each within the bound, the two together past it.
      {"MNG: two embedded pictures", mng({blank_png(8192, 4097, 1), blank_png(8192, 4097, 1)}), "two.mng",
       std::string("picture too large: 8192x4097, 256 MiB decoded with the file's other pictures") + kBound},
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

TEST(PictureBounds, PicturesAtTheBoundStillLoad) {
  const std::vector<std::string> files = {blank_png(16384, 1, 8), test::claimed_jpeg(16384, 8, 0), wide_bmp(16384),
                                          psd_composite(16384, 1), mng({blank_png(8192, 4096, 1)})};
  for (const std::string& file : files) {
    Frames frames = test::load_bytes(file, "edge");
    const Sprite& s = frames.Data() ? static_cast<const Sprite&>(frames) : frames.front();
    EXPECT_TRUE(s.Width() == 16384 || s.Width() == 8192) << s.Width();
  }
}

}  // namespace
}  // namespace picture_bounds
