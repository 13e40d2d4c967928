// The authors' guide (docs/authoring.md) says in a table which bit depths and
// colour modes each picture reader takes and which it refuses. Each word of
// that table in backquotes is a case this test builds, a small file of that
// kind, and loads: it must load when the guide's "read" cell names it and
// fail when its "not read" cell does. Every case the test knows must be in
// one of the two cells, so a reader that changes what it takes fails here
// until the guide says so.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "graphics/image.h"
#include "tests/graphics/fixtures.h"
#include "tests/graphics/psd_fixtures.h"
#include "tests/support/jpeg_fixture.h"
#include "tests/support/png_fixture.h"

namespace {

using test::be16;
using test::be32;
using test::le16;
using test::le32;

// A 1-pixel PNG of a colour type at a bit depth.
std::string png(int depth, int color_type, bool interlaced = false) {
  const int channels[] = {1, 0, 3, 1, 2, 0, 4};
  const std::string row(size_t(depth * channels[color_type] + 7) / 8, '\0');
  const std::string palette = color_type == 3 ? test::png_chunk("PLTE", std::string(3, '\x40')) : "";
  if (!interlaced) return test::make_png(1, depth, color_type, {row}, palette);
  // One pixel lies in the first of the seven passes alone.
  return test::kPngSignature + test::png_ihdr(1, 1, depth, color_type, 1) + palette +
         test::png_chunk("IDAT", test::zlib_compress(std::string(1, '\0') + row)) + test::png_chunk("IEND", "");
}

std::string jpeg(J_COLOR_SPACE space, int components, bool progressive = false) {
  test::jpeg_spec spec;
  spec.width = spec.height = 8;
  spec.color_space = space;
  spec.samples = test::gradient(8, 8, components);
  spec.progressive = progressive;
  return test::make_jpeg(spec);
}

// A 2 x 2 BMP with the Windows header; compression 1 is RLE8.
std::string bmp(int bits, uint32_t compression = 0) {
  const uint32_t colours = bits <= 8 ? 1u << bits : 0;
  const uint32_t row = (uint32_t(2 * bits + 31) / 32) * 4;
  const uint32_t offset = 14 + 40 + colours * 4;
  std::string file = "BM" + le32(offset + 2 * row) + le32(0) + le32(offset);
  file += le32(40) + le32(2) + le32(2) + le16(1) + le16(uint16_t(bits)) + le32(compression) + le32(2 * row) +
          le32(2835) + le32(2835) + le32(colours) + le32(0);
  file += std::string(colours * 4, '\0') + std::string(2 * row, '\0');
  return file;
}

// A 2 x 2 PSD without layers: mode and depth as given, the composite raw or RLE.
std::string psd(uint16_t mode, uint16_t depth, uint16_t channels, bool rle = false) {
  test::psd_doc doc;
  doc.mode = mode;
  doc.depth = depth;
  doc.channels = channels;
  if (mode == 2) doc.color_data = std::string(768, '\0');
  const size_t row = (size_t(2) * depth + 7) / 8;
  if (rle) {
    std::vector<std::string> rows(size_t(2) * channels, std::string(row, '\0'));
    doc.merged = be16(1) + test::psd_packbits_rows(rows);
  } else {
    doc.merged = be16(0) + std::string(row * 2 * channels, '\0');
  }
  return test::psd_file(doc);
}

// Every case of each format, by the word the guide uses for it.
const std::map<std::string, std::map<std::string, std::function<std::string()>>>& cases() {
  static const std::map<std::string, std::map<std::string, std::function<std::string()>>> all = {
      {"PNG",
       {{"1", [] { return png(1, 0); }},
        {"2", [] { return png(2, 0); }},
        {"4", [] { return png(4, 0); }},
        {"8", [] { return png(8, 2); }},
        {"16", [] { return png(16, 2); }},
        {"grey", [] { return png(8, 0); }},
        {"grey+alpha", [] { return png(8, 4); }},
        {"RGB", [] { return png(8, 2); }},
        {"RGBA", [] { return png(16, 6); }},
        {"palette", [] { return png(4, 3); }},
        {"interlaced", [] { return png(8, 2, true); }}}},
      {"JPEG",
       {{"grey", [] { return jpeg(JCS_GRAYSCALE, 1); }},
        {"RGB", [] { return jpeg(JCS_RGB, 3); }},
        {"progressive", [] { return jpeg(JCS_RGB, 3, true); }},
        {"CMYK", [] { return jpeg(JCS_CMYK, 4); }}}},
      {"BMP",
       {{"1", [] { return bmp(1); }},
        {"4", [] { return bmp(4); }},
        {"8", [] { return bmp(8); }},
        {"16", [] { return bmp(16); }},
        {"24", [] { return bmp(24); }},
        {"32", [] { return bmp(32); }},
        {"RLE", [] { return bmp(8, 1); }}}},
      {"PSD",
       {{"1", [] { return psd(0, 1, 1); }},
        {"8", [] { return psd(3, 8, 3); }},
        {"16", [] { return psd(3, 16, 3); }},
        {"32", [] { return psd(3, 32, 3); }},
        {"grey", [] { return psd(1, 8, 1); }},
        {"indexed", [] { return psd(2, 8, 1); }},
        {"RGB", [] { return psd(3, 8, 3); }},
        {"RLE", [] { return psd(3, 8, 3, true); }},
        {"CMYK", [] { return psd(4, 8, 4); }},
        {"multichannel", [] { return psd(7, 8, 2); }},
        {"duotone", [] { return psd(8, 8, 1); }},
        {"Lab", [] { return psd(9, 8, 3); }}}},
  };
  return all;
}

// The backquoted words of a table cell.
std::set<std::string> spans(const std::string& cell) {
  std::set<std::string> words;
  for (size_t at = cell.find('`'); at != std::string::npos; at = cell.find('`', at)) {
    const size_t end = cell.find('`', at + 1);
    if (end == std::string::npos) break;
    words.insert(cell.substr(at + 1, end - at - 1));
    at = end + 1;
  }
  return words;
}

struct Row {
  std::set<std::string> read, refused;
};

// The rows of the guide's table of readers: "| format | read | not read |".
std::map<std::string, Row> guide_rows() {
  std::ifstream in(std::string(TAVI_SOURCE_DIR) + "/docs/authoring.md");
  std::map<std::string, Row> rows;
  bool in_table = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("| format | read | not read |", 0) == 0) in_table = true;
    else if (in_table && (line.empty() || line[0] != '|')) break;
    else if (in_table && line.rfind("|---", 0) != 0) {
      std::vector<std::string> cells;
      std::istringstream split(line.substr(1));
      for (std::string cell; std::getline(split, cell, '|');) cells.push_back(cell);
      if (cells.size() < 3) continue;
      std::istringstream first(cells[0]);
      std::string format;
      first >> format;
      rows[format] = {spans(cells[1]), spans(cells[2])};
    }
  }
  return rows;
}

bool loads(const std::string& file) {
  test::bytes_in in(file, "case");
  Frames frames;
  try {
    frames.Load(in);
  } catch (const std::runtime_error&) {
    return false;
  }
  return frames.Width() > 0 || !frames.empty();
}

TEST(GuideFormats, TheTableOfReadersSaysWhatEachReaderTakesAndRefuses) {
  const std::map<std::string, Row> rows = guide_rows();
  ASSERT_EQ(rows.size(), 5u) << "the guide's table of readers is not found whole";
  for (const auto& [format, built] : cases()) {
    SCOPED_TRACE(format);
    ASSERT_TRUE(rows.count(format)) << "the guide has no row for " << format;
    const Row& row = rows.at(format);
    for (const std::string& word : row.read) EXPECT_TRUE(built.count(word)) << "no case for the word `" << word << "`";
    for (const std::string& word : row.refused)
      EXPECT_TRUE(built.count(word)) << "no case for the word `" << word << "`";
    for (const auto& [word, make] : built) {
      const bool read = row.read.count(word) > 0, refused = row.refused.count(word) > 0;
      EXPECT_NE(read, refused) << "the guide says in one cell whether " << format << " `" << word
                               << "` is read";
      EXPECT_EQ(loads(make()), read) << format << " `" << word << "`"
                                     << (read ? " does not load" : " loads, and the guide says it does not");
    }
  }
}

}  // namespace
