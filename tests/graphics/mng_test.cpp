// The MNG reader: delays, objects, names, loops, palettes and bad streams.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "graphics/image.h"
#include "tests/graphics/fixtures.h"
#include "tests/graphics/load_helpers.h"
#include "tests/support/temp_dir.h"

using test::be16;
using test::be32;
using test::pixel;
using test::png_chunk;

namespace {

// The 8-byte MNG signature. load_mng and refusal put it in front of every test stream, so each
// case lists only its chunks.
const std::string kSignature("\x8AMNG\r\n\x1A\n", 8);

// MHDR data is frame width, frame height and ticks per second, followed by 16 zero bytes for the
// remaining fields, 28 bytes in all. The 4 by 3 default is the size the delay test checks on the
// loaded Frames.
std::string mhdr(uint32_t ticks, uint32_t width = 4, uint32_t height = 3) {
  return png_chunk("MHDR", be32(width) + be32(height) + be32(ticks) + std::string(16, '\0'));
}

// An embedded 1 by 1 gray image of `value`, with the chunks `before` its data.
std::string image(char value, const std::string& before = "") {
  // make_png builds a whole PNG of width 1, depth 8 and colour type 0 (gray) holding one row.
  // substr(8) drops the PNG signature, so the IHDR, `before`, IDAT and IEND chunks sit in the MNG
  // stream as one embedded image.
  return test::make_png(1, 8, 0, {std::string(1, value)}, before).substr(8);
}
// The tEXt keyword and its text are split by one NUL. A Title names a frame only before any FRAM
// has been read, as the frame-name test shows.
std::string titled(char value, const std::string& title) {
  return image(value, png_chunk("tEXt", "Title" + std::string(1, '\0') + title));
}

// DEFI data is the object id (2 bytes), the do-not-show flag and a zero concrete flag, then signed
// 32-bit x and y: 12 bytes. With `hidden` set to 1 the image is stored but gives no frame until a
// SHOW.
std::string defi(uint16_t id, uint8_t hidden, int32_t x, int32_t y) {
  return png_chunk("DEFI", be16(id) + char(hidden) + '\0' + be32(x) + be32(y));
}
// SHOW data is the first and last object id, with no mode byte.
std::string show(uint16_t first, uint16_t last) { return png_chunk("SHOW", be16(first) + be16(last)); }
// MOVE data is 13 bytes. Kind 0 sets the position and kind 1 adds to it, as the move cases show.
// The short MOVE case in the refusal test drops the last 4 bytes.
std::string move(uint16_t first, uint16_t last, uint8_t kind, int32_t x, int32_t y) {
  return png_chunk("MOVE", be16(first) + be16(last) + char(kind) + be32(x) + be32(y));
}
// FRAM with a name and, when `flag` is not 0, a delay in ticks.
std::string fram(const std::string& name, uint8_t flag = 0, uint32_t ticks = 0) {
  // Framing mode 1, then the name and a NUL separator, then the change-delay flag byte.
  std::string data = '\1' + name + '\0' + char(flag);
  // Three zero bytes stand for the other change flags, so the 4-byte delay lands where the reader
  // expects it.
  if (flag != 0) data += std::string(3, '\0') + be32(ticks);
  return png_chunk("FRAM", data);
}
std::string term(uint32_t iterations) {
  // Termination action 3, a zero after-iterations action, a zero delay, then the iteration count:
  // 10 bytes.
  return png_chunk("TERM", std::string("\3\0", 2) + be32(0) + be32(iterations));
}
// A MEND with no data. A stream may also end without it, as the refusal test shows.
const std::string kMend = png_chunk("MEND", "");

Frames load_mng(const std::string& chunks) { return test::load_bytes(kSignature + chunks, "t.mng"); }
// Returns the reader's own message only when the log holds exactly that line plus "load error:
// t.mng[...]". Otherwise it returns a description, which then fails the test's comparison with a
// readable text.
std::string refusal(const std::string& chunks) { return test::reader_message(kSignature + chunks, "t.mng"); }

// Delays are in milliseconds. One default tick at 100 ticks a second gives 10.
std::vector<int> delays(const Frames& f) {
  std::vector<int> d;
  for (const Frame& frame : f) d.push_back(frame.delay);
  return d;
}

}  // namespace

// Traced cases: at 100 ticks a second, fram("", 1, 5) gives the next frames 5 ticks (50 ms) until
// the next FRAM restores the 1-tick default of 10 ms. Flag 2 makes 50 ms the new default, so the
// later fram("") keeps it. At 3 ticks a second, 1000 / 3 truncates to 333. 0xFFFFFFFF ticks at one
// tick a second saturates at INT32_MAX.
TEST(MngReader, DelaysComeFromTheTickRateAndFraming) {
  struct Case {
    const char* what;
    std::string chunks;
    std::vector<int> expected;
  };
  const std::string a = image(1);
  const Case cases[] = {
      {"100 ticks a second", mhdr(100) + a + a, {10, 10}},
      {"flag 1 lasts to the next FRAM", mhdr(100) + a + fram("", 1, 5) + a + a + fram("") + a, {10, 50, 50, 10}},
      {"flag 2 becomes the default", mhdr(100) + fram("", 2, 5) + a + fram("") + a + fram("", 1, 1) + a, {50, 50, 10}},
      {"0 ticks a second", mhdr(0) + a + fram("", 2, 5) + a, {0, 0}},
      {"3 ticks a second", mhdr(3) + a, {333}},
      {"a tick rate past 31 bits", mhdr(0xFFFFFFFF) + a, {0}},
      {"a delay past 31 bits saturates", mhdr(1) + fram("", 1, 0xFFFFFFFF) + a, {INT32_MAX}},
  };
  for (const Case& c : cases) {
    Frames f = load_mng(c.chunks + kMend);
    EXPECT_EQ(delays(f), c.expected) << c.what;
    EXPECT_EQ(f.width, 4) << c.what;
    EXPECT_EQ(f.height, 3) << c.what;
    // Each MNG frame holds its own pixels, and the Frames object itself holds no composite.
    EXPECT_EQ(f.Data(), nullptr) << c.what << ": no composite";
  }
}

// Images stored under an id are shown in id order: SHOW 1..10 gives 3 before 7. A relative move
// from (10, 20) by (1, 1) lands at (11, 21), and from INT32_MAX it wraps to INT32_MIN. A DEFI with
// only an id shows its image at once and also keeps it, so the SHOW adds a second frame. Images of
// object 0 are not kept, so the full-range SHOW in that case adds nothing.
TEST(MngReader, ObjectsAreDefinedMovedAndShown) {
  struct Case {
    const char* what;
    std::string chunks;
    std::vector<std::pair<int, int>> positions;  // of the frames, in order
    std::vector<int> values;                      // their pixel's gray value
  };
  const Case cases[] = {
      {"hidden, then shown once", defi(5, 1, 0, 0) + image(1) + show(5, 5), {{0, 0}}, {1}},
      {"a SHOW range in id order", defi(7, 1, 0, 0) + image(7) + defi(3, 1, 0, 0) + image(3) + show(1, 10),
       {{0, 0}, {0, 0}}, {3, 7}},
      {"a SHOW range ending before it starts", defi(5, 1, 0, 0) + image(1) + show(6, 5), {}, {}},
      {"an empty SHOW shows every object", defi(2, 1, 0, 0) + image(2) + defi(9, 1, 0, 0) + image(9) +
       png_chunk("SHOW", ""), {{0, 0}, {0, 0}}, {2, 9}},
      {"a relative move", defi(5, 1, 10, 20) + image(1) + move(5, 5, 1, 1, 1) + show(5, 5), {{11, 21}}, {1}},
      {"an absolute move", defi(5, 1, 10, 20) + image(1) + move(5, 5, 0, 1, 1) + show(5, 5), {{1, 1}}, {1}},
      {"a move does not change frames already shown", defi(5, 0, 10, 20) + image(1) + move(5, 5, 0, 1, 1),
       {{10, 20}}, {1}},
      {"a relative move wraps", defi(5, 1, INT32_MAX, 0) + image(1) + move(5, 5, 1, 1, 0) + show(5, 5),
       {{INT32_MIN, 0}}, {1}},
      {"DEFI of only an id", png_chunk("DEFI", be16(4)) + image(1) + show(4, 4), {{0, 0}, {0, 0}}, {1, 1}},
      {"the DEFI position lasts one image", defi(0, 0, 10, 20) + image(1) + image(2) + show(0, 0xFFFF),
       {{10, 20}, {0, 0}}, {1, 2}},
      {"a later image replaces a stored one", defi(3, 1, 0, 0) + image(1) + defi(3, 1, 0, 0) + image(2) + show(3, 3),
       {{0, 0}}, {2}},
  };
  for (const Case& c : cases) {
    std::string chunks = mhdr(10) + c.chunks + image(99);  // a last frame so that none is empty
    Frames f = load_mng(chunks + kMend);
    // The +1 counts the image(99) frame, which every case ends with.
    ASSERT_EQ(f.size(), c.positions.size() + 1) << c.what;
    for (size_t i = 0; i < c.positions.size(); ++i) {
      EXPECT_EQ(f[i].x, c.positions[i].first) << c.what << " frame " << i;
      EXPECT_EQ(f[i].y, c.positions[i].second) << c.what << " frame " << i;
      EXPECT_EQ(pixel(f[i], 0, 0) & 0xFF, uint32_t(c.values[i])) << c.what << " frame " << i;
      // At 10 ticks a second, the default 1-tick delay is 100 ms.
      EXPECT_EQ(f[i].delay, 100) << c.what;
      EXPECT_TRUE(f[i].alpha) << c.what;
    }
  }
}

TEST(MngReader, FrameNamesComeFromFramingOrTheImageTitle) {
  // FRAM "\1walk" has no NUL, so the name runs to the chunk's end and no flag byte follows. The
  // frames after it keep the default delay.
  Frames f = load_mng(mhdr(1) + titled(1, "idle") + image(2) + png_chunk("FRAM", std::string("\1walk", 5)) +
                  titled(3, "ignored") + fram("") + titled(4, "ignored") + kMend);
  ASSERT_EQ(f.size(), 4u);
  EXPECT_EQ(f[0].name, "idle");
  EXPECT_EQ(f[0].properties.at("Title"), "idle");
  EXPECT_EQ(f[1].name, "");
  // Frame 1 has no title and gets an empty name.
  EXPECT_EQ(f[1].properties.count("Title"), 1u);  // looked up with insertion
  EXPECT_EQ(f[2].name, "walk");
  // One default tick at 1 tick a second is 1000 ms.
  EXPECT_EQ(f[2].delay, 1000);  // a name without its NUL changes no delay
  // Once a FRAM has been read, the "ignored" titles name nothing. The empty fram("") gives an
  // empty name.
  EXPECT_EQ(f[3].name, "");
  EXPECT_EQ(f.Find("WALK").x, 0);
  EXPECT_TRUE(test::logged_messages().empty());
}

// loop_start counts the frames before TERM (two in the second case), and loop_count is the
// iteration count. 0x7FFFFFFF iterations means endless and reads back as -1. A TERM of the action
// byte alone still sets the start but leaves the count at 0.
TEST(MngReader, TermSetsTheLoopStartAndCount) {
  struct Case {
    const char* what;
    std::string chunks;
    int loop_start, loop_count;
  };
  const std::string a = image(1);
  const Case cases[] = {
      {"no TERM", a + a, 0, 0},
      {"after two frames", a + a + term(3) + a + a + a, 2, 3},
      {"endless", term(0x7FFFFFFF) + a, 0, -1},
      {"the action alone", a + png_chunk("TERM", "\3") + a, 1, 0},
  };
  for (const Case& c : cases) {
    Frames f = load_mng(mhdr(10) + c.chunks + kMend);
    EXPECT_EQ(f.loop_start, c.loop_start) << c.what;
    EXPECT_EQ(f.loop_count, c.loop_count) << c.what;
  }
}

TEST(MngReader, EmbeddedPaletteImagesCanTakeTheGlobalPalette) {
  std::string palette;
  // 256 entries of (i, i+1, i+2), 768 bytes. Entry 0 is (0, 1, 2) and entry 3 is (3, 4, 5).
  for (int i = 0; i < 256; ++i) palette += std::string{char(i), char(i + 1), char(i + 2)};
  // Indexes 0 and 3 of a 2-bit image.
  std::string empty_plte = png_chunk("PLTE", "");
  // Width 2, depth 2, colour type 3. The row byte 0x30 is 00 11 0000 in binary, so pixel 0 is
  // index 0 and pixel 1 is index 3. The empty PLTE makes the image take the global palette.
  std::string indexed = test::make_png(2, 2, 3, {std::string(1, '\x30')}, empty_plte).substr(8);
  struct Case {
    const char* what;
    std::string global;
    uint32_t first, second;
  };
  const Case cases[] = {
      // Far longer than a 2-bit image allows: only its first four entries count.
      {"a full global palette", png_chunk("PLTE", palette), 0xFF000102, 0xFF030405},
      {"indexes past the global palette are black", png_chunk("PLTE", palette.substr(0, 6)), 0xFF000102, 0xFF000000},
  };
  for (const Case& c : cases) {
    Frames f = load_mng(mhdr(10) + c.global + png_chunk("tRNS", "\x80") + indexed + kMend);
    ASSERT_EQ(f.size(), 1u) << c.what;
    // Only the colour is compared: the mask drops the alpha byte, so the global tRNS is not
    // checked here.
    EXPECT_EQ(pixel(f[0], 0, 0) & 0xFFFFFF, c.first & 0xFFFFFF) << c.what;
    EXPECT_EQ(pixel(f[0], 1, 0) & 0xFFFFFF, c.second & 0xFFFFFF) << c.what;
  }
  // An image's own palette and transparency stand.
  std::string own = test::make_png(1, 8, 3, {std::string(1, '\0')}, png_chunk("PLTE", "\x09\x08\x07") +
                                                                        png_chunk("tRNS", "\x40")).substr(8);
  Frames f = load_mng(mhdr(10) + png_chunk("PLTE", palette) + own + kMend);
  // Alpha 0x40 and colour (9, 8, 7) come from the image's own chunks, and the 768-byte global
  // palette is not used.
  EXPECT_EQ(pixel(f[0], 0, 0), 0x40090807u);
  // Without any global palette an empty PLTE is the library's error.
  EXPECT_EQ(refusal(mhdr(10) + indexed + kMend).rfind("png error: t.mng", 0), 0u);
}

TEST(MngReader, BadStreamsAreRefusedWithTheReadersMessage) {
  std::string a = image(1);
  std::string damaged = mhdr(10);
  // Index 10 is the third data byte, after the 4-byte length and the 4-byte type. It lies inside
  // what the CRC covers.
  damaged[10] ^= 1;
  // A length of 0x7FFFFFF0 and type "abcd" with nothing after them. The expected message is the
  // CRC error, not an allocation failure.
  std::string huge = be32(0x7FFFFFF0) + "abcd";  // a chunk longer than the stream
  struct Case {
    const char* what;
    std::string chunks;
    const char* message;
  };
  const Case cases[] = {
      {"nothing shown", mhdr(10) + kMend, "empty image"},
      {"nothing after TERM", mhdr(10) + a + term(3) + kMend, "empty image(after TERM)"},
      {"a changed data byte", damaged + a + kMend, "CRC error"},
      {"a chunk longer than the stream", mhdr(10) + a + huge, "CRC error"},
      {"a stream that ends inside a chunk", mhdr(10) + a + kMend.substr(0, 6), "CRC error"},
      {"a PLTE of 771 bytes", mhdr(10) + png_chunk("PLTE", std::string(771, '\0')) + a, "invalid PLTE chunk"},
      {"a tRNS of 257 bytes", mhdr(10) + png_chunk("tRNS", std::string(257, '\0')) + a, "invalid tRNS chunk"},
      {"a short MHDR", png_chunk("MHDR", be32(4) + be32(3)) + a, "invalid MHDR chunk"},
      {"a short MOVE", mhdr(10) + png_chunk("MOVE", be16(1) + be16(1) + '\0' + be32(0)) + a, "invalid MOVE chunk"},
      {"a SHOW of one byte", mhdr(10) + png_chunk("SHOW", "\1") + a, "invalid SHOW chunk"},
      {"an empty TERM", mhdr(10) + png_chunk("TERM", "") + a, "invalid TERM chunk"},
      {"a cut TERM", mhdr(10) + png_chunk("TERM", std::string("\3\0\0\0", 4)) + a, "invalid TERM chunk"},
  };
  for (const Case& c : cases) EXPECT_EQ(refusal(c.chunks), c.message) << c.what;

  // The last signature byte is changed, and the reader refuses the stream before any chunk.
  EXPECT_EQ(test::reader_message("\x8AMNG\r\n\x1A\x0B" + mhdr(10) + a, "t.mng"), "signature");
  // A 768-byte global palette is fine, and a stream may end without MEND.
  EXPECT_EQ(load_mng(mhdr(10) + png_chunk("PLTE", std::string(768, '\0')) + a).size(), 1u);
  // Unknown chunks inside an image: an ancillary one is skipped, a critical
  // one is the library's error.
  std::remove("ERROR.txt");
  // A lowercase first letter marks prVt as ancillary, so it is skipped and logs nothing. Its
  // uppercase form PRVT is critical.
  EXPECT_EQ(load_mng(mhdr(10) + image(1, png_chunk("prVt", "x")) + kMend).size(), 1u);
  EXPECT_TRUE(test::logged_messages().empty());
  EXPECT_EQ(refusal(mhdr(10) + image(1, png_chunk("PRVT", "x")) + kMend).rfind("png error: t.mng", 0), 0u);
  // A damaged embedded image is the PNG reader's error.
  std::string bad = a;
  // Flips bits two bytes into the IDAT data, past its 4-byte type.
  bad[bad.find("IDAT") + 6] ^= 0x55;
  EXPECT_EQ(refusal(mhdr(10) + bad + kMend).rfind("png error: t.mng", 0), 0u);
}

// Each of the 40 SHOWs copies a frame carrying a text that inflates to 1 MiB. The expected refusal
// is "too many frames", not a load that copies the text 40 times.
TEST(MngReader, ShowingALargeTextOverAndOverIsBounded) {
  // A megabyte of text that packs into a few bytes, copied by every SHOW.
  std::string text = "Note" + std::string(2, '\0') + test::zlib_compress(std::string(1 << 20, 'a'));
  std::string chunks = mhdr(10) + defi(1, 1, 0, 0) + image(1, png_chunk("zTXt", text));
  for (int i = 0; i < 40; ++i) chunks += show(1, 1);
  EXPECT_EQ(refusal(chunks + kMend), "too many frames");
}

TEST(MngReader, AnAnimationFromImageMagick) {
  // Needs ImageMagick's convert on the path, and writes anim.mng into the working folder. Its
  // delays are in hundredths of a second, so 10 reads back as 100 ms.
  ASSERT_EQ(std::system("convert -size 16x16 -delay 10 xc:red -delay 30 xc:blue -delay 10 -page +4+4 -size 8x8 "
                        "xc:green -loop 3 anim.mng"),
            0);
  Frames f = test::load_bytes(test::read_file("anim.mng"), "anim.mng");
  EXPECT_EQ(f.width, 16);
  EXPECT_EQ(f.height, 16);
  EXPECT_EQ(f.loop_start, 0);
  EXPECT_EQ(f.loop_count, 3);
  ASSERT_EQ(f.size(), 3u);
  EXPECT_EQ(delays(f), (std::vector<int>{100, 300, 100}));
  EXPECT_EQ(pixel(f[0], 0, 0), 0xFFFF0000u);
  EXPECT_EQ(pixel(f[1], 15, 15), 0xFF0000FFu);
  EXPECT_EQ(f[2].Width(), 8);
  EXPECT_EQ(f[2].x, 4);
  EXPECT_EQ(f[2].y, 4);
  // ImageMagick's green is (0, 128, 0).
  EXPECT_EQ(pixel(f[2], 0, 0), 0xFF008000u);
  EXPECT_TRUE(test::logged_messages().empty());
}
