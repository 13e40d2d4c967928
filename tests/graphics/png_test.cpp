// The PNG reader and writer: colour types, offsets, chunks and refusals.
#include "foundation/error.h"
#include "graphics/png.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>

#include "foundation/memory_stream.h"
#include "graphics/image.h"
#include "tests/graphics/fixtures.h"
#include "tests/graphics/load_helpers.h"
#include "tests/support/log_lines.h"

using test::be32;
using test::make_png;
using test::pixel;
using test::png_chunk;

namespace {

// The default name t.png is the one in every expected log line below.
Frames load_png(const std::string& file, const std::string& name = "t.png") { return test::load_bytes(file, name); }

// The messages a failing load leaves, in order.
std::vector<std::string> failure_of(const std::string& file, const std::string& name = "t.png") {
  try {
    load_png(file, name);
    ADD_FAILURE() << "loaded";
  } catch (const std::runtime_error& e) {
    std::vector<std::string> lines = test::logged_messages();
    EXPECT_FALSE(lines.empty());
    if (!lines.empty()) {
      // The thrown message is the last line logged.
      EXPECT_EQ(lines.back(), e.what());
    }
    return lines;
  }
  return {};
}

// Each int is narrowed to a char, so 0 and values up to 255 can be written.
std::string bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += char(v);
  return s;
}

}  // namespace

// Expected values are 0xAARRGGBB. Traced: gray 2, 0x60 is 01 10, and each level scales by 85,
// giving 0x55 and 0xAA. Gray 4, 0x3C gives levels 3 and 12, and each scales by 17. In gray 16 tRNS
// only the exact sample 0x0102 is transparent, though 0x0103 shares its high byte. Palette 2, 0x90
// is indexes 2 and 1. In palette tRNS, index 2 lies past the 2-byte tRNS and stays opaque.
TEST(PngReader, EveryColourTypeAndDepthBecomesBgra) {
  struct Case {
    const char* what;
    int depth, color_type;
    std::string row, extra;  // one row of two pixels; PLTE / tRNS chunks
    uint32_t expected[2];
  };
  const std::string plte = png_chunk("PLTE", bytes({1, 2, 3, 4, 5, 6, 7, 8, 9}));
  const Case cases[] = {
      {"gray 1", 1, 0, bytes({0x40}), "", {0xFF000000, 0xFFFFFFFF}},
      {"gray 2", 2, 0, bytes({0x60}), "", {0xFF555555, 0xFFAAAAAA}},
      {"gray 4", 4, 0, bytes({0x3C}), "", {0xFF333333, 0xFFCCCCCC}},
      {"gray 8", 8, 0, bytes({7, 200}), "", {0xFF070707, 0xFFC8C8C8}},
      {"gray 16 keeps the high byte", 16, 0, bytes({0x12, 0xFF, 0xFF, 0x00}), "", {0xFF121212, 0xFFFFFFFF}},
      {"gray 8 tRNS", 8, 0, bytes({7, 8}), png_chunk("tRNS", bytes({0, 7})), {0x00070707, 0xFF080808}},
      {"gray 16 tRNS", 16, 0, bytes({1, 2, 1, 3}), png_chunk("tRNS", bytes({1, 2})), {0x00010101, 0xFF010101}},
      {"rgb 8", 8, 2, bytes({1, 2, 3, 4, 5, 6}), "", {0xFF010203, 0xFF040506}},
      {"rgb 16", 16, 2, bytes({1, 9, 2, 9, 3, 9, 0xA0, 0, 0xB0, 0, 0xC0, 0}), "", {0xFF010203, 0xFFA0B0C0}},
      {"rgb 8 tRNS", 8, 2, bytes({1, 2, 3, 4, 5, 6}), png_chunk("tRNS", bytes({0, 4, 0, 5, 0, 6})),
       {0xFF010203, 0x00040506}},
      {"palette 8", 8, 3, bytes({2, 0}), plte, {0xFF070809, 0xFF010203}},
      {"palette 1", 1, 3, bytes({0x40}), plte, {0xFF010203, 0xFF040506}},
      {"palette 2", 2, 3, bytes({0x90}), plte, {0xFF070809, 0xFF040506}},
      {"palette 4", 4, 3, bytes({0x21}), plte, {0xFF070809, 0xFF040506}},
      {"palette tRNS", 8, 3, bytes({0, 2}), plte + png_chunk("tRNS", bytes({10, 20})), {0x0A010203, 0xFF070809}},
      {"gray alpha 8", 8, 4, bytes({7, 100, 9, 0}), "", {0x64070707, 0x00090909}},
      {"gray alpha 16", 16, 4, bytes({7, 1, 100, 1, 9, 1, 0, 1}), "", {0x64070707, 0x00090909}},
      {"rgba 8", 8, 6, bytes({1, 2, 3, 4, 5, 6, 7, 8}), "", {0x04010203, 0x08050607}},
      {"rgba 16", 16, 6, bytes({1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8, 0}), "", {0x04010203, 0x08050607}},
  };
  for (const Case& c : cases) {
    Frames frames = load_png(make_png(2, c.depth, c.color_type, {c.row}, c.extra));
    ASSERT_EQ(frames.size(), 1u) << c.what;
    const Frame& f = frames[0];
    EXPECT_EQ(frames.Data(), nullptr) << c.what;  // no composite
    // Every colour type and depth comes out as 4 bytes a pixel.
    ASSERT_EQ(f.Depth(), 4) << c.what;
    ASSERT_EQ(f.Width(), 2) << c.what;
    ASSERT_EQ(f.Height(), 1) << c.what;
    EXPECT_TRUE(f.alpha) << c.what << ": the added alpha counts";
    EXPECT_EQ(pixel(f, 0, 0), c.expected[0]) << c.what;
    EXPECT_EQ(pixel(f, 1, 0), c.expected[1]) << c.what;
  }
  // None of these loads logs a warning.
  EXPECT_TRUE(test::logged_messages().empty());
}

TEST(PngReader, RowsAreTopDown) {
  Frames frames = load_png(make_png(1, 8, 0, {bytes({1}), bytes({2}), bytes({3})}));
  const Frame& f = frames[0];
  ASSERT_EQ(f.Height(), 3);
  // One pixel of 4 bytes per row, with no padding.
  EXPECT_EQ(f.Pitch(), 4);
  EXPECT_EQ(pixel(f, 0, 0), 0xFF010101u);
  EXPECT_EQ(pixel(f, 0, 2), 0xFF030303u);
}

// oFFs data is x and y as signed 32-bit values, then a unit byte. -10 is written through its
// unsigned 32-bit form. Only unit 0, pixels, sets the frame's offset.
TEST(PngReader, OffsetComesFromOffsInPixelsOnly) {
  struct Case {
    std::string chunk;
    int x, y;
  };
  const Case cases[] = {
      {png_chunk("oFFs", be32(uint32_t(-10)) + be32(20) + '\0'), -10, 20},
      {png_chunk("oFFs", be32(uint32_t(-10)) + be32(20) + '\1'), 0, 0},  // micrometres
      {"", 0, 0},
  };
  for (const Case& c : cases) {
    Frames frames = load_png(make_png(1, 8, 0, {bytes({0})}, c.chunk));
    EXPECT_EQ(frames[0].x, c.x);
    EXPECT_EQ(frames[0].y, c.y);
    EXPECT_EQ(frames.x, 0);  // the composite stays untouched
  }
}

TEST(PngReader, TextChunksBeforeAndAfterTheImageDataBecomeProperties) {
  // Keyword, NUL, a zero compression-method byte, then the zlib data.
  std::string ztxt_data = std::string("Note") + '\0' + '\0' + test::zlib_compress("packed");
  std::string before = png_chunk("tEXt", std::string("Title\0x", 7)) + png_chunk("zTXt", ztxt_data) +
                       png_chunk("iTXt", std::string("Intl\0\0\0\0\0utf", 12));
  std::string after = png_chunk("tEXt", std::string("Title\0y", 7)) +
                      png_chunk("tEXt", std::string("Late\0one\0two", 12));
  Frames frames = load_png(make_png(1, 8, 0, {bytes({0})}, before, after));
  const auto& p = frames[0].properties;
  // The three properties are Title, Note and Late. The iTXt is not kept.
  EXPECT_EQ(p.size(), 3u);
  EXPECT_EQ(p.at("Title"), "y");  // the later chunk wins
  EXPECT_EQ(p.at("Note"), "packed");
  EXPECT_EQ(p.at("Late"), "one");  // up to the first NUL
  EXPECT_EQ(p.count("Intl"), 0u);
  EXPECT_TRUE(frames[0].name.empty());
  // A PNG frame has no name and a delay of 0.
  EXPECT_EQ(frames[0].delay, 0);
}

TEST(PngReader, DamagedFilesEndInPngErrorThenLoadError) {
  std::string good = make_png(2, 8, 3, {bytes({0, 1})}, png_chunk("PLTE", bytes({1, 2, 3, 4, 5, 6})));
  auto with = [&](size_t at, char value) {
    std::string s = good;
    s[at] = value;
    return s;
  };
  size_t plte = good.find("PLTE"), idat = good.find("IDAT");
  struct Case {
    const char* what;
    std::string file;
    std::vector<std::string> log;
  };
  // The bracketed number matches the end of the chunk where reading stopped. 33 is the 8-byte
  // signature plus IHDR's 25 bytes (13 of data and 12 of length, type and CRC). 51 adds PLTE's 6
  // bytes of data and 12 more.
  const Case cases[] = {
      {"IHDR byte", with(8 + 4 + 4 + 3, 9), {"png error: t.png IHDR: CRC error", "load error: t.png[33]"}},
      {"PLTE byte", with(plte + 5, 9), {"png error: t.png PLTE: CRC error", "load error: t.png[51]"}},
      {"IDAT byte", with(idat + 6, 9),
       {"png error: t.png IDAT: invalid stored block lengths", "load error: t.png[70]"}},
      {"IDAT crc", with(idat + 4 + 11 + 3, 9), {"png error: t.png IDAT: CRC error", "load error: t.png[74]"}},
      {"signature", with(4, 'x'), {"png error: t.png PNG file corrupted by ASCII conversion", "load error: t.png[8]"}},
      {"line ends", with(6, 0), {"png error: t.png PNG file corrupted by ASCII conversion", "load error: t.png[8]"}},
      // A cut file must not decode into whatever the read buffer held.
      {"cut in IDAT", good.substr(0, idat + 8), {"png error: t.png Read Error", "load error: t.png[63]"}},
      {"no IEND", good.substr(0, good.size() - 12), {"png error: t.png Read Error", "load error: t.png[74]"}},
  };
  for (const Case& c : cases) {
    // failure_of reads the whole ERROR.txt, so each case starts from an empty one.
    std::remove("ERROR.txt");
    EXPECT_EQ(failure_of(c.file), c.log) << c.what;
  }
}

TEST(PngReader, AnAncillaryChunkWithABadCrcIsAWarningOnly) {
  std::string text = png_chunk("tEXt", std::string("Title\0x", 7));
  // Flips a bit of the CRC's last byte and leaves the text intact.
  text[text.size() - 1] ^= 1;
  Frames frames = load_png(make_png(1, 8, 0, {bytes({5})}, text));
  EXPECT_EQ(pixel(frames[0], 0, 0), 0xFF050505u);
  // The chunk with the bad CRC is dropped, and only a warning is logged.
  EXPECT_TRUE(frames[0].properties.empty());
  EXPECT_EQ(test::logged_messages(), std::vector<std::string>{"png warning: t.png tEXt: CRC error"});
}

TEST(PngReader, DimensionsBeyondWhatTheFileCanHoldAreRefusedBeforeAllocating) {
  // 30000 x 30000 gray pixels cannot come out of a few bytes of deflate data.
  std::string huge = test::kPngSignature + test::png_ihdr(30000, 30000, 8, 0) +
                     png_chunk("IDAT", test::zlib_compress(std::string(10, '\0'))) + png_chunk("IEND", "");
  std::vector<std::string> log = failure_of(huge);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], "png error: t.png image data larger than the file can hold");

  // Zero sizes never get past the library's own IHDR check.
  std::remove("ERROR.txt");
  std::string empty = test::kPngSignature + test::png_ihdr(0, 1, 8, 0) + png_chunk("IEND", "");
  log = failure_of(empty);
  // The library's IHDR error is the middle line of three.
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[1], "png error: t.png Invalid IHDR data");
}

namespace {

// Streams whose every read or write fails the way a file stream does.
struct failing_in : test::bytes_in {
  using bytes_in::bytes_in;
  // The position is checked before each read, so a read starting below byte 40 still completes.
  int32_t read(void* dst, int32_t count) override {
    if (tell() >= 40) fatal_error("FIO error: %s", name());
    return bytes_in::read(dst, count);
  }
};

struct failing_out : buffer_io {
  // Every write calls fatal_error with the text a file stream gives.
  int32_t write(const void*, int32_t) override { fatal_error("FIO error: %s", "out.png"); }
};

}  // namespace

TEST(PngReader, AStreamErrorPassesThroughTheLibraryUnchanged) {
  failing_in in(make_png(2, 8, 2, {bytes({1, 2, 3, 4, 5, 6})}), "f.png");
  Frames frames;
  try {
    frames.Load(in);
    FAIL() << "loaded";
  } catch (const std::runtime_error& e) {
    // The stream's own error reaches the logged lines unchanged, with no "png error:" prefix,
    // followed by the load error.
    EXPECT_STREQ(e.what(), "load error: f.png[41]");
  }
  EXPECT_EQ(test::logged_messages(), (std::vector<std::string>{"FIO error: f.png", "load error: f.png[41]"}));
}

namespace {

Frame sample_frame(int depth, int width, int height) {
  Frame f;
  f.Create(depth, width, height);
  // i * 37 + 11 truncated to a byte makes neighbouring bytes differ in every channel, alpha
  // included: 11, 48, 85 and so on.
  for (int i = 0; i < f.Size(); ++i) f.Data()[i] = static_cast<uint8_t>(i * 37 + 11);
  return f;
}

std::string saved(const Frame& frame, bool best = false) {
  buffer_io out;
  save_frame_png(frame, out, best);
  // Returns what save_frame_png wrote into the buffer, so test::png_chunks can parse it.
  return std::string(out.bytes().begin(), out.bytes().end());
}

std::vector<std::string> chunk_types(const std::string& file) {
  std::vector<std::string> types;
  for (const auto& c : test::png_chunks(file)) types.push_back(c.type);
  return types;
}

}  // namespace

TEST(PngWriter, WritesOnlyTheChunksTheFrameNeeds) {
  Frame plain = sample_frame(4, 3, 2);
  plain.alpha = true;
  plain.delay = 5;
  plain.name = "not written";
  std::string file = saved(plain);
  EXPECT_EQ(file.substr(0, 8), test::kPngSignature);
  EXPECT_EQ(chunk_types(file), (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
  // IHDR: width 3, height 2, 8 bits, colour type 6 (RGBA), then zero compression, filter and
  // interlace. The delay and name are not written.
  EXPECT_EQ(test::png_chunks(file)[0].data, be32(3) + be32(2) + bytes({8, 6, 0, 0, 0}));

  Frame placed = plain;
  placed.x = 0;
  // A nonzero y alone, with x left at 0, is enough to write oFFs.
  placed.y = 5;
  placed.properties = {{"b", "2"}, {"a", "1"}};
  file = saved(placed);
  EXPECT_EQ(chunk_types(file), (std::vector<std::string>{"IHDR", "oFFs", "tEXt", "tEXt", "IDAT", "IEND"}));
  auto chunks = test::png_chunks(file);
  // The offset is written in unit 0, pixels.
  EXPECT_EQ(chunks[1].data, be32(0) + be32(5) + '\0');
  // The text chunks come out in key order: "a" comes first although "b" was listed first.
  EXPECT_EQ(chunks[2].data, std::string("a\0" "1", 3));
  EXPECT_EQ(chunks[3].data, std::string("b\0" "2", 3));

  // An image is written as a bare frame: no offset, no text.
  Image image = placed;
  buffer_io out;
  // Even with `best` set and an offset and properties present, only the three required chunks are
  // written.
  save_image_png(image, out, true);
  EXPECT_EQ(chunk_types(std::string(out.bytes().begin(), out.bytes().end())),
            (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
}

TEST(PngWriter, EveryDepthReadsBackAsTheSamePixels) {
  for (int depth = 1; depth <= 4; ++depth) {
    for (bool best : {false, true}) {
      Frame written = sample_frame(depth, 5, 3);
      written.x = -7;
      written.y = 9;
      written.properties["Comment"] = "text";
      Frames frames = load_png(saved(written, best));
      const Frame& read = frames[0];
      ASSERT_EQ(read.Width(), 5);
      ASSERT_EQ(read.Height(), 3);
      EXPECT_EQ(read.x, -7);
      EXPECT_EQ(read.y, 9);
      EXPECT_EQ(read.properties, written.properties);
      for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
          const uint8_t* p = written.Data() + y * written.Pitch() + x * depth;
          // Depth 1 reads back as opaque gray and depth 2 as gray with byte 1 as alpha. At depth
          // 3, byte 2 becomes red. Depth 4 is the little-endian word itself.
          uint32_t expected = depth == 1   ? 0xFF000000u | p[0] * 0x010101u
                              : depth == 2 ? uint32_t(p[1]) << 24 | p[0] * 0x010101u
                              : depth == 3 ? 0xFF000000u | p[2] << 16 | p[1] << 8 | p[0]
                                           : load_le32(p);
          EXPECT_EQ(pixel(read, x, y), expected) << depth << " " << x << "," << y;
        }
    }
  }
}

TEST(PngWriter, LibpngsOwnCheckerAcceptsTheFiles) {
  for (int depth = 1; depth <= 4; ++depth) {
    Frame f = sample_frame(depth, 31, 7);
    f.x = 3;
    f.properties["Title"] = "x";
    // `best` alternates with the depth, so both writing paths are checked. pngfix must be on the
    // path.
    test::write_file("w.png", saved(f, depth % 2 == 0));
    EXPECT_EQ(std::system("pngfix -q w.png"), 0) << depth;
  }
}

TEST(PngWriter, OnlyDepthsOneToFourAreWritten) {
  for (int depth : {0, 5}) {
    // A default Frame has depth 0.
    Frame f = depth ? sample_frame(depth, 2, 2) : Frame();
    buffer_io out;
    try {
      save_frame_png(f, out, false);
      ADD_FAILURE() << depth;
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "invalid channel");
    }
    // The depth is refused before any byte reaches the stream.
    EXPECT_EQ(out.size(), 0) << "nothing may be written first";
  }
  failing_out broken;
  EXPECT_THROW(save_image_png(sample_frame(4, 2, 2), broken, false), std::runtime_error);
  // The second identical "invalid channel" is logged as a repeat count, and the write failure's
  // FIO error follows.
  EXPECT_EQ(test::logged_messages(),
            (std::vector<std::string>{"invalid channel", "repeated 1 times: invalid channel", "FIO error: out.png"}));
}

TEST(PngReader, AChunkLongerThanAnyRealOneIsNotAllocated) {
  // A text chunk announcing 2 GB in a file of a hundred bytes.
  std::string file = make_png(1, 8, 0, {bytes({0})}, be32(0x7D000007) + "tEXtTitle\0x");
  // The library only warns about the length; the block is refused, and the
  // next "chunk" starts inside the bogus one.
  EXPECT_EQ(failure_of(file), (std::vector<std::string>{"png warning: t.png tEXt: chunk data is too large",
                                                         "png warning: t.png tEXt: insufficient memory to read chunk",
                                                         "png warning: t.png tEXt: out of memory",
                                                         "png error: t.png e[00][00][00]: invalid chunk type",
                                                         "load error: t.png[49]"}));
}
