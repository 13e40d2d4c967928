// The public PNG and BMP test suites: every PNG loads as ImageMagick decodes
// it (its decodes are stored in magick/, made by tools/magick-decodes); bitmaps of the supported kinds load as their reference pictures, and
// nothing else crashes, hangs or fails without the reader's own message.
#include <dirent.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>

#include "foundation/codepage.h"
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

const std::string kMagick = std::string(TAVI_SOURCE_DIR) + "/tests/graphics/magick/";

// ImageMagick's decodes of the PNG suite as R, G, B, A bytes, 8 bits per
// sample, by file name.
std::map<std::string, std::string> magick_png_decodes() {
  const std::string packed = test::read_file(kMagick + "pngsuite.z");
  std::string blob(8 << 20, '\0');
  uLongf size = blob.size();
  if (uncompress(reinterpret_cast<Bytef*>(blob.data()), &size, reinterpret_cast<const Bytef*>(packed.data()),
                 packed.size()) != Z_OK)
    return {};
  blob.resize(size);
  std::map<std::string, std::string> decodes;
  for (size_t at = 0; at < blob.size();) {
    const size_t name_end = blob.find('\n', at), size_end = blob.find('\n', name_end + 1);
    if (size_end == std::string::npos) break;
    const size_t bytes = std::stoul(blob.substr(name_end + 1, size_end - name_end - 1));
    decodes[blob.substr(at, name_end - at)] = blob.substr(size_end + 1, bytes);
    at = size_end + 1 + bytes;
  }
  return decodes;
}

int largest_difference(const Image& image, const std::string& rgba) {
  int worst = 0;
  for (int i = 0; i < image.Width() * image.Height(); ++i) {
    const uint8_t* p = image.Data() + i * 4;  // B, G, R, A
    const uint8_t* q = reinterpret_cast<const uint8_t*>(rgba.data()) + i * 4;
    worst = std::max({worst, std::abs(p[0] - q[2]), std::abs(p[1] - q[1]), std::abs(p[2] - q[0]), std::abs(p[3] - q[3])});
  }
  return worst;
}

}  // namespace

TEST(PngSuite, EveryFileLoadsAsImageMagickDecodesIt) {
  std::string folder = kImages + "pngsuite/";
  std::vector<std::string> names = files_in(folder, ".png");
  ASSERT_GE(names.size(), 50u) << folder;
  const std::map<std::string, std::string> decodes = magick_png_decodes();
  for (const std::string& name : names) {
    Frames frames = load_file(folder + name);
    ASSERT_EQ(frames.size(), 1u) << name;
    const Frame& f = frames[0];
    EXPECT_TRUE(f.alpha) << name;
    auto decoded = decodes.find(name);
    const std::string rgba = decoded == decodes.end() ? std::string() : decoded->second;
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
      "unknown format (read are PNG, JPEG, PSD, MNG and BMP)"};  // an OS/2 bitmap array starts "BA", not "BM"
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
        const std::string message = std::regex_replace(log[0], std::regex(" [0-9]+ \\(read are .*\\)$"), "");
        EXPECT_TRUE(reader_messages.count(message)) << kind << name << ": " << log[0];
        EXPECT_EQ(log[1].rfind("load error: " + name + "[", 0), 0u) << kind << name << ": " << log[1];
      }
    }
  }
  EXPECT_GT(files, 90);
}

namespace {

const std::set<std::string> kPsdMessages = {
    "invalid version", "invalid depth", "invalid color mode", "invalid color_mode_size", "must be 8BIM",
    "invalid comp type", "invalid data", "runtime error: psd_in::LoadPixelData[161]"};

uint32_t file_be32(const std::string& s, size_t at) {
  return uint32_t(uint8_t(s[at])) << 24 | uint8_t(s[at + 1]) << 16 | uint8_t(s[at + 2]) << 8 | uint8_t(s[at + 3]);
}
uint16_t file_be16(const std::string& s, size_t at) { return uint16_t(uint8_t(s[at]) << 8 | uint8_t(s[at + 1])); }

// Whether each layer record's rectangle has an area: ImageMagick lists only
// those (folders and their closing records have none).
std::vector<bool> records_with_area(const std::string& file) {
  size_t at = 26;
  at += 4 + file_be32(file, at);  // colour mode data
  at += 4 + file_be32(file, at);  // resources
  at += 4 + 4;                    // section and layer info lengths
  int count = std::abs(int16_t(file_be16(file, at)));
  at += 2;
  std::vector<bool> area;
  for (int i = 0; i < count; ++i) {
    int32_t top = int32_t(file_be32(file, at)), left = int32_t(file_be32(file, at + 4));
    int32_t bottom = int32_t(file_be32(file, at + 8)), right = int32_t(file_be32(file, at + 12));
    area.push_back(bottom > top && right > left);
    at += 18 + 6 * file_be16(file, at + 16) + 12;
    at += 4 + file_be32(file, at);  // extra data
  }
  return area;
}

// False when the version-info resource says the merged image is only a
// placeholder; ImageMagick then composes the layers itself.
bool has_real_merged_image(const std::string& file) {
  size_t at = 26;
  at += 4 + file_be32(file, at);
  size_t end = at + 4 + file_be32(file, at);
  for (at += 4; at + 12 <= end;) {
    uint16_t id = file_be16(file, at + 4);
    size_t name = uint8_t(file[at + 6]);
    at += 6 + ((name + 2) & ~size_t{1});
    uint32_t size = file_be32(file, at);
    if (id == 0x0421 && size >= 5) return file[at + 4 + 4] != 0;
    at += 4 + ((size + 1) & ~uint32_t{1});
  }
  return true;
}

// A label of ImageMagick's in the engine's CP932, with '?' for what CP932
// cannot show. ImageMagick takes a layer's name from the record, not from its
// unicode block: a label that is no UTF-8 (the record's legacy code page) or
// holds '?' (a character that code page lacked) comes back as "*".
std::string utf8_label_to_cp932(const std::string& text) {
  if (text.find('?') != std::string::npos) return "*";
  std::u16string wide;
  for (size_t i = 0; i < text.size();) {
    uint8_t b = text[i];
    int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
    if (b >= 0x80 && b < 0xC0) return "*";
    uint32_t code = extra == 0 ? b : b & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
      if (i + k >= text.size() || (uint8_t(text[i + k]) & 0xC0) != 0x80) return "*";
      code = code << 6 | (uint8_t(text[i + k]) & 0x3F);
    }
    i += extra + 1;
    if (code >= 0x10000) {
      wide += char16_t(0xD800 + ((code - 0x10000) >> 10));
      wide += char16_t(0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      wide += char16_t(code);
    }
  }
  return to_multibyte(wide);
}

// FNV-1a 64 of a picture's colour bytes in R, G, B order: how the merged
// images ImageMagick decoded are stored.
uint64_t rgb_hash(const Image& image) {
  uint64_t hash = 0xCBF29CE484222325u;
  for (int i = 0; i < image.Width() * image.Height(); ++i) {
    const uint8_t* p = image.Data() + i * 4;  // B, G, R, A
    for (uint8_t b : {p[2], p[1], p[0]}) hash = (hash ^ b) * 0x100000001B3u;
  }
  return hash;
}

struct MagickMerged {
  size_t size = 0;  // of its R, G, B, A bytes
  uint64_t hash = 0;
};

}  // namespace

TEST(PsdSuite, EveryFileLoadsOrIsRefusedWithTheReadersMessage) {
  std::string folder = kImages + "psd/";
  std::vector<std::string> names = files_in(folder, ".psd");
  ASSERT_GE(names.size(), 200u) << folder;
  int loaded = 0, refused = 0;
  for (const std::string& name : names) {
    std::remove("ERROR.txt");
    try {
      Frames frames = load_file(folder + name);
      EXPECT_EQ(frames.Size(), frames.width * frames.height * 4) << name;
      for (const Frame& f : frames) EXPECT_EQ(f.Size(), f.Width() * f.Height() * 4) << name;
      ++loaded;
    } catch (const std::runtime_error&) {
      std::vector<std::string> log = test::logged_messages();
      ASSERT_EQ(log.size(), 2u) << name;
      // A refused depth or mode is named with what the reader takes.
      const std::string message = std::regex_replace(log[0], std::regex(" [0-9]+ \\(read are .*\\)$"), "");
      EXPECT_TRUE(kPsdMessages.count(message)) << name << ": " << log[0];
      EXPECT_EQ(log[1].rfind("load error: " + name + "[", 0), 0u) << name << ": " << log[1];
      ++refused;
    }
  }
  EXPECT_GT(loaded, 150);
  EXPECT_GT(refused, 20);  // 16 and 32 bits, Lab, duotone, bitmaps, user masks of their own size
}

// For the 8-bit RGB documents: the layers ImageMagick lists are ours in
// order, with the same names; the composite is ImageMagick's where it reads
// the file too (its listing and decodes are stored in magick/).
TEST(PsdSuite, EightBitRgbFilesMatchImageMagick) {
  std::string folder = kImages + "psd/";
  std::vector<std::string> names;
  for (const std::string& name : files_in(folder, ".psd")) {
    std::string file = test::read_file(folder + name);
    if (file_be16(file, 22) != 8 || file_be16(file, 24) != 3) continue;
    names.push_back(name);
  }
  ASSERT_GT(names.size(), 150u);
  // "name|label" per image: the composite, then the layers.
  std::map<std::string, std::vector<std::string>> labels;
  std::string listing = test::read_file(kMagick + "psd-labels.txt");
  for (size_t start = 0, end; (end = listing.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string line = listing.substr(start, end - start);
    size_t bar = line.find('|');
    if (bar != std::string::npos) labels[line.substr(0, bar)].push_back(line.substr(bar + 1));
  }
  // The merged image is stored over white: ImageMagick did not take the
  // white out. Its alpha is the document's, which the composite drops.
  std::map<std::string, MagickMerged> merged;
  std::istringstream merged_list(test::read_file(kMagick + "psd-merged.txt"));
  for (std::string name, hash; merged_list >> name;) {
    MagickMerged& m = merged[name];
    merged_list >> m.size >> hash;
    m.hash = std::stoull(hash, nullptr, 16);
  }
  ASSERT_GT(merged.size(), 100u);

  int compared = 0, composites = 0;
  for (const std::string& name : names) {
    std::string file = test::read_file(folder + name);
    Frames frames;
    try {
      frames = load_file(folder + name);
    } catch (const std::runtime_error&) {
      continue;
    }
    auto it = labels.find(name);
    if (it == labels.end()) continue;  // ImageMagick does not read it
    std::vector<std::string> theirs, ours;
    for (size_t i = 1; i < it->second.size(); ++i) theirs.push_back(utf8_label_to_cp932(it->second[i]));
    bool layered = !(frames.size() == 1 && !frames[0].Data() && frames[0].properties.empty());
    std::vector<bool> area = layered ? records_with_area(file) : std::vector<bool>{};
    for (size_t i = 0; i < area.size() && i < frames.size(); ++i)
      if (area[i]) ours.push_back(ours.size() < theirs.size() && theirs[ours.size()] == "*" ? "*" : frames[i].name);
    EXPECT_EQ(ours, theirs) << name;
    ++compared;

    if (!has_real_merged_image(file)) continue;
    auto theirs_merged = merged.find(name);
    if (theirs_merged == merged.end() || theirs_merged->second.size != size_t(frames.Width()) * frames.Height() * 4)
      continue;
    EXPECT_EQ(rgb_hash(frames), theirs_merged->second.hash) << name;
    ++composites;
  }
  EXPECT_GT(compared, 140);
  EXPECT_GT(composites, 100);
}
