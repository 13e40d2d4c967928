// The public PNG and BMP test suites: every PNG loads as ImageMagick decodes
// it; bitmaps of the supported kinds load as their reference pictures, and
// nothing else crashes, hangs or fails without the reader's own message.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <stdexcept>

#include "foundation/file_stream.h"
#include "graphics/image.h"
#include "tests/graphics/fixtures.h"
#include "tests/support/log_lines.h"

namespace {

const std::string kImages = std::string(TAVI_SHARED_DIR) + "/testdata/images/";

std::vector<std::string> files_in(const std::string& folder, const std::string& extension) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* entry = readdir(dir)) {
      std::string name = entry->d_name;
      if (name.size() > extension.size() && name.compare(name.size() - extension.size(), extension.size(), extension) == 0)
        names.push_back(name);
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

Frames load_file(const std::string& path) {
  file_in in(path);
  Frames frames;
  frames.Load(in);
  return frames;
}

// ImageMagick's decode as R, G, B, A bytes, 8 bits per sample.
std::string magick_rgba(const std::string& path) {
  // The files carry gAMA 1.0; the samples are wanted as stored, not converted.
  std::string command = "convert '" + path + "' -set colorspace sRGB -depth 8 rgba:decoded.rgba";
  if (std::system(command.c_str()) != 0) return {};
  return test::read_file("decoded.rgba");
}

int largest_difference(const Image& image, const std::string& rgba) {
  int worst = 0;
  for (int i = 0; i < image.Width() * image.Height(); ++i) {
    const uint8_t* p = image.Data() + i * 4;  // B, G, R, A
    const uint8_t* q = reinterpret_cast<const uint8_t*>(rgba.data()) + i * 4;
    worst = std::max({worst, std::abs(p[0] - q[2]), std::abs(p[1] - q[1]), std::abs(p[2] - q[0]),
                      std::abs(p[3] - q[3])});
  }
  return worst;
}

}  // namespace

TEST(PngSuite, EveryFileLoadsAsImageMagickDecodesIt) {
  std::string folder = kImages + "pngsuite/";
  std::vector<std::string> names = files_in(folder, ".png");
  ASSERT_GE(names.size(), 50u) << folder;
  for (const std::string& name : names) {
    Frames frames = load_file(folder + name);
    ASSERT_EQ(frames.size(), 1u) << name;
    const Frame& f = frames[0];
    EXPECT_TRUE(f.alpha) << name;
    std::string rgba = magick_rgba(folder + name);
    ASSERT_EQ(rgba.size(), size_t(f.Width()) * f.Height() * 4) << name;
    // 16-bit samples: the reader keeps the high byte, ImageMagick rounds.
    int allowed = name.find("16") != std::string::npos ? 1 : 0;
    EXPECT_LE(largest_difference(f, rgba), allowed) << name;
  }
  EXPECT_TRUE(test::logged_messages().empty());
}

TEST(PngSuite, InterlacedFilesLoadTheSamePixelsAsTheirTwins) {
  std::string folder = kImages + "pngsuite/";
  int pairs = 0;
  for (const std::string& name : files_in(folder, ".png")) {
    if (name[0] != 'i') continue;
    Frames interlaced = load_file(folder + name), plain = load_file(folder + name.substr(1));
    ASSERT_EQ(interlaced[0].Size(), plain[0].Size()) << name;
    EXPECT_EQ(std::memcmp(interlaced[0].Data(), plain[0].Data(), plain[0].Size()), 0) << name;
    ++pairs;
  }
  EXPECT_GE(pairs, 20);
}

TEST(BmpSuite, GoodFilesOfTheSupportedKindsLoadAsTheirReferences) {
  std::string folder = kImages + "bmpsuite/";
  // The reference picture of each good file the reader takes; "" for the
  // files it refuses (other depths, compression, larger headers).
  const std::map<std::string, std::string> reference = {
      {"pal8-0.bmp", "pal8.png"},       {"pal8.bmp", "pal8.png"},         {"pal8gs.bmp", "pal8gs.png"},
      {"pal8nonsquare.bmp", "pal8nonsquare-e.png"}, {"pal8topdown.bmp", "pal8.png"},
      {"pal8w124.bmp", "pal8w124.png"}, {"pal8w125.bmp", "pal8w125.png"}, {"pal8w126.bmp", "pal8w126.png"},
      {"rgb24.bmp", "rgb24.png"},       {"rgb24pal.bmp", "rgb24.png"},    {"rgb32.bmp", "rgb24.png"},
  };
  int loaded = 0, refused = 0;
  for (const std::string& name : files_in(folder + "g/", ".bmp")) {
    auto it = reference.find(name);
    if (it == reference.end()) {
      EXPECT_THROW(load_file(folder + "g/" + name), std::runtime_error) << name;
      ++refused;
      continue;
    }
    Frames frames = load_file(folder + "g/" + name);
    Frames expected = load_file(folder + "reference/" + it->second);
    const Frame& f = frames[0];
    ASSERT_EQ(f.Width(), expected[0].Width()) << name;
    ASSERT_EQ(f.Height(), expected[0].Height()) << name;
    bool thirty_two = name == "rgb32.bmp";
    EXPECT_EQ(f.alpha, thirty_two) << name;
    int wrong = 0;
    for (int y = 0; y < f.Height(); ++y)
      for (int x = 0; x < f.Width(); ++x) {
        uint32_t got = test::pixel(f, x, y), want = test::pixel(expected[0], x, y);
        // At 32 bits the fourth byte is alpha as stored (0 in this file).
        wrong += thirty_two ? (got & 0xFFFFFF) != (want & 0xFFFFFF) : got != want;
      }
    EXPECT_EQ(wrong, 0) << name;
    ++loaded;
  }
  EXPECT_EQ(loaded, int(reference.size()));
  EXPECT_GT(refused, 10);
}

TEST(BmpSuite, OtherFilesLoadOrAreRefusedWithTheReadersMessage) {
  const std::set<std::string> reader_messages = {
      "'bf.bfType' must be 0x4D42", "'bi.biSize' must be sizeof(BITMAPINFOHEADER)", "'bi.biPlanes' must be 1",
      "'bi.biCompression' must be BI_RGB", "unsupported bpp", "invalid bitmap size",
      "unknown format"};  // an OS/2 bitmap array starts "BA", not "BM"
  std::string folder = kImages + "bmpsuite/";
  int files = 0;
  for (const char* kind : {"b/", "q/", "x/", "g/"}) {
    for (const std::string& name : files_in(folder + kind, ".bmp")) {
      std::remove("ERROR.txt");
      ++files;
      try {
        Frames frames = load_file(folder + kind + name);
        ASSERT_EQ(frames.size(), 1u) << kind << name;
        const Frame& f = frames[0];
        EXPECT_EQ(f.Size(), f.Width() * f.Height() * 4) << kind << name;
      } catch (const std::runtime_error& e) {
        std::vector<std::string> log = test::logged_messages();
        ASSERT_EQ(log.size(), 2u) << kind << name;
        EXPECT_TRUE(reader_messages.count(log[0])) << kind << name << ": " << log[0];
        EXPECT_EQ(log[1].rfind("load error: " + name + "[", 0), 0u) << kind << name << ": " << log[1];
      }
    }
  }
  EXPECT_GT(files, 90);
}
