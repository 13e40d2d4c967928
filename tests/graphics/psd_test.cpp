// The PSD reader: the document, its layers and damaged files.
#include "graphics/psd.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/codepage.h"
#include "graphics/image.h"
#include "tests/graphics/fixtures.h"
#include "tests/graphics/load_helpers.h"
#include "tests/graphics/psd_fixtures.h"
#include "tests/support/temp_dir.h"

using test::be16;
using test::be32;
using test::pixel;
using test::psd_channel;
using test::psd_doc;
using test::psd_file;
using test::psd_layer;
using test::psd_raw;

namespace {

// Both helpers turn the document into bytes with psd_file under a .psd name. load returns the
// decoded frames; refusal returns the message the reader gives when it refuses the bytes.
Frames load(const psd_doc& doc) { return test::load_bytes(psd_file(doc), "t.psd"); }
std::string refusal(const psd_doc& doc) { return test::reader_message(psd_file(doc), "t.psd"); }

// A 2 by 2 RGB document: R, G, B planes, raw.
psd_doc rgb_doc() {
  psd_doc d;
  // The default document is version 1, three channels of depth 8 in mode 3, 2 by 2. The composite
  // is a raw compression field followed by planar data: four red bytes, then four green, then four
  // blue. Pixel (1, 1) therefore takes the fourth byte of each plane: 0x13, 0x23, 0x33.
  d.merged = psd_raw(std::string("\x10\x11\x12\x13", 4) + "\x20\x21\x22\x23" + "\x30\x31\x32\x33");
  return d;
}

// A layer of w by h at (left, top) whose channels are raw planes of `value`.
psd_layer layer_of(int left, int top, int w, int h, std::vector<uint16_t> ids, char value = 7) {
  psd_layer l;
  l.left = left, l.top = top, l.right = left + w, l.bottom = top + h;
  // Every channel gets its own compression field and w * h bytes, so the declared channel lengths
  // match the data exactly.
  for (uint16_t id : ids) l.channels.push_back({id, psd_raw(std::string(size_t(w) * h, value))});
  return l;
}

// The default count tells psd_layer_section to store the number of layers. Only the layer section
// changes; the composite stays that of rgb_doc.
psd_doc with_layers(const std::vector<psd_layer>& layers, int count = INT32_MIN) {
  psd_doc d = rgb_doc();
  d.layers = test::psd_layer_section(layers, count);
  return d;
}

}  // namespace

TEST(PsdReader, ADocumentWithoutLayersGivesTheCompositeAndOneEmptyFrame) {
  Frames f = load(rgb_doc());
  EXPECT_EQ(f.width, 2);
  EXPECT_EQ(f.height, 2);
  ASSERT_EQ(f.Width(), 2);
  // Opaque alpha over R 0x10, G 0x20, B 0x30, the first byte of each plane.
  EXPECT_EQ(pixel(f, 0, 0), 0xFF102030u);
  EXPECT_EQ(pixel(f, 1, 1), 0xFF132333u);
  EXPECT_FALSE(f.alpha);
  ASSERT_EQ(f.size(), 1u);
  // Even with an empty layer section the loader yields one frame, with no pixels, no name and no
  // properties.
  EXPECT_EQ(f[0].Data(), nullptr);
  EXPECT_TRUE(f[0].name.empty());
  EXPECT_TRUE(f[0].properties.empty());
  EXPECT_EQ(f.loop_count, 0);
}

TEST(PsdReader, LayerCountsAndRectangles) {
  struct Case {
    const char* what;
    std::vector<psd_layer> layers;
    int count;
    size_t frames;
  };
  // A count of -3 is stored as 0xFFFD and still gives three frames, so the reader uses the
  // magnitude of a negative count.
  const Case cases[] = {
      {"no layers declared", {}, 0, 0},
      {"a negative count", {layer_of(0, 0, 1, 1, {0}), layer_of(0, 0, 1, 1, {0}), layer_of(0, 0, 1, 1, {0})}, -3, 3},
  };
  for (const Case& c : cases) {
    Frames f = load(with_layers(c.layers, c.count));
    EXPECT_EQ(f.size(), c.frames) << c.what;
  }

  // The layer lies far outside the 2 by 2 document, yet its frame keeps its own 40 by 20 size and
  // its offset. It has alpha although no transparency channel is given.
  Frames f = load(with_layers({layer_of(20, 10, 40, 20, {0, 1, 2})}));
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].Width(), 40);
  EXPECT_EQ(f[0].Height(), 20);
  EXPECT_EQ(f[0].x, 20);
  EXPECT_EQ(f[0].y, 10);
  EXPECT_TRUE(f[0].alpha);
  EXPECT_EQ(f[0].delay, 0);
}

TEST(PsdReader, ChannelsFillThePixelsByIdAndColourMode) {
  struct Case {
    const char* what;
    uint16_t mode;
    std::string color_data;
    std::vector<psd_channel> channels;  // a 1 by 1 layer
    uint32_t expected;
  };
  std::string table(768, '\0');
  // The colour table is 256 red bytes, then 256 green, then 256 blue. Index 5 maps to 0x11, 0x22,
  // 0x33, and every other index maps to black.
  table[5] = 0x11, table[256 + 5] = 0x22, table[512 + 5] = 0x33;
  // Channel 0 is red in RGB, grey in grayscale and the index in indexed mode; 0xFFFF is
  // transparency. 0xFFFE and ids past the mode's colour channels leave the pixel alone, so the
  // mask case keeps green and blue at 0. In indexed mode the index writes an opaque colour, so
  // transparency survives only when it comes after the index.
  const Case cases[] = {
      {"rgb with transparency first", 3, "", {{0xFFFF, psd_raw("\x80")}, {0, psd_raw("\x01")}, {1, psd_raw("\x02")}, {2, psd_raw("\x03")}}, 0x80010203},
      {"rgb without transparency is opaque", 3, "", {{0, psd_raw("\x01")}, {1, psd_raw("\x02")}, {2, psd_raw("\x03")}}, 0xFF010203},
      {"user mask and extra channels are dropped", 3, "", {{0, psd_raw("\x01")}, {0xFFFE, psd_raw("\x55")}, {3, psd_raw("\x66")}}, 0xFF010000},
      {"grayscale", 1, "", {{0, psd_raw("\x44")}, {0xFFFF, psd_raw("\x20")}, {1, psd_raw("\x99")}}, 0x20444444},
      {"indexed, transparency after the index", 2, table, {{0, psd_raw("\x05")}, {0xFFFF, psd_raw("\x40")}}, 0x40112233},
      {"indexed, the index overwrites earlier transparency", 2, table, {{0xFFFF, psd_raw("\x40")}, {0, psd_raw("\x05")}}, 0xFF112233},
  };
  for (const Case& c : cases) {
    psd_layer l;
    l.right = l.bottom = 1;
    l.channels = c.channels;
    psd_doc d = with_layers({l});
    d.mode = c.mode;
    d.color_data = c.color_data;
    // Every case uses the same raw one-channel composite of four bytes, so only the layer's
    // channels differ between cases.
    d.channels = 1;
    d.merged = psd_raw(std::string(4, '\x05'));
    Frames f = load(d);
    ASSERT_EQ(f.size(), 1u) << c.what;
    EXPECT_EQ(pixel(f[0], 0, 0), c.expected) << c.what;
  }
}

TEST(PsdReader, TheCompositeIsAlwaysOpaque) {
  psd_doc d = rgb_doc();
  d.channels = 4;
  // A fourth plane of 1s follows the three colour planes. The expected pixel still has alpha 0xFF,
  // so extra composite channels do not become alpha.
  d.merged += std::string(4, '\x01');  // the document's first alpha channel
  Frames f = load(d);
  EXPECT_EQ(pixel(f, 0, 0), 0xFF102030u);

  // Indexed: the table's colours.
  psd_doc indexed;
  indexed.mode = 2;
  indexed.channels = 1;
  indexed.color_data = std::string(768, '\0');
  // Index 1 maps to 9, 8, 7. The plane 1, 0, 0, 1 gives pixel (0, 0) index 1 and pixel (1, 0)
  // index 0, which is black.
  indexed.color_data[1] = 9, indexed.color_data[257] = 8, indexed.color_data[513] = 7;
  indexed.merged = psd_raw(std::string("\x01\x00\x00\x01", 4));
  Frames g = load(indexed);
  EXPECT_EQ(pixel(g, 0, 0), 0xFF090807u);
  EXPECT_EQ(pixel(g, 1, 0), 0xFF000000u);
}

TEST(PsdReader, PackBitsLayersAndComposite) {
  psd_doc d;
  d.width = 3, d.height = 2, d.channels = 3;
  // Row 0 a repeat run, row 1 a literal run; the same table for G and B.
  std::string counts = be16(2) + be16(4), rows = std::string("\xFE\x07", 2) + "\x02\x01\x02\x03";
  // Compression 1 is followed by a 16-bit byte count for each row of each channel (two rows by
  // three channels), then the rows in the same order. Header 0xFE is -2, a repeat of 07 three
  // times; header 0x02 is a literal of three bytes, 01 02 03.
  d.merged = be16(1) + counts + counts + counts + rows + rows + rows;
  psd_layer l;
  l.right = 3, l.bottom = 2;
  // Each layer channel carries its own compression field. Pixel (0, 0) takes alpha 0x10 and red
  // 'a' (0x61); pixel (2, 1) takes alpha 0x60 and red 'f' (0x66). With no channels 1 and 2, green
  // and blue stay 0.
  l.channels.push_back({0xFFFF, be16(1) + test::psd_packbits_rows({"\x10\x20\x30", "\x40\x50\x60"})});
  l.channels.push_back({0, be16(1) + test::psd_packbits_rows({"abc", "def"})});
  d.layers = test::psd_layer_section({l});
  Frames f = load(d);
  EXPECT_EQ(pixel(f, 0, 0), 0xFF070707u);
  EXPECT_EQ(pixel(f, 2, 1), 0xFF030303u);
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(pixel(f[0], 0, 0), 0x10610000u);
  EXPECT_EQ(pixel(f[0], 2, 1), 0x60660000u);
}

TEST(PsdReader, NamesFromTheRecordOrTheUnicodeBlock) {
  struct Case {
    const char* what;
    std::string name, blocks, expected;
  };
  // With no luni block the record's bytes are kept, embedded zero included. A luni block replaces
  // them, converted to code page 932, and a later luni block replaces an earlier one. Blocks with
  // other keys are stepped over by their length.
  const Case cases[] = {
      {"no unicode block keeps the raw bytes", std::string("a\0b", 3), "", std::string("a\0b", 3)},
      {"unicode block in code page 932", "old", test::psd_luni(u"赤い層"), "赤い層"},
      {"unicode count 0 empties the name", "old", test::psd_luni(u""), ""},
      {"a counted zero unit stays", "old", test::psd_luni(std::u16string(u"ab\0", 3)), std::string("ab\0", 3)},
      {"the last unicode block wins", "old", test::psd_luni(u"one") + test::psd_luni(u"two"), "two"},
      {"other blocks are skipped", "keep", test::psd_block("lsct", be32(1)) + test::psd_block("lyid", be32(9)), "keep"},
  };
  for (const Case& c : cases) {
    psd_layer l = layer_of(0, 0, 1, 1, {0});
    l.name = c.name;
    l.blocks = c.blocks;
    // The second, unnamed layer shows that the reader moves to the next record by the extra-data
    // length, whatever the blocks held.
    Frames f = load(with_layers({l, layer_of(0, 0, 1, 1, {0})}));
    ASSERT_EQ(f.size(), 2u) << c.what;
    EXPECT_EQ(f[0].name, c.expected) << c.what;
    EXPECT_EQ(f[1].name, "") << c.what << ": the next record is read where this one ends";
  }
  // Names of every length are padded to a multiple of four with their length byte.
  for (std::string name : {"", "abc", "abcd", "abcdefg"}) {
    psd_layer l = layer_of(0, 0, 1, 1, {0});
    l.name = name;
    psd_layer next = layer_of(0, 0, 1, 1, {0});
    next.name = "next";
    Frames f = load(with_layers({l, next}));
    EXPECT_EQ(f[0].name, name);
    EXPECT_EQ(f[1].name, "next");
  }
}

TEST(PsdReader, BlendSettingsBecomeTextProperties) {
  struct Case {
    std::string key;
    uint8_t opacity, clipping, flags;
    const char *mode, *opacity_text, *visible, *group;
  };
  // Mode is the key followed by a name from blend_mode_name. Opacity is the byte with its
  // percentage rounded down, so 191 * 100 / 255 = 74.9 gives 74. In these cases Visible is "1"
  // just when flag bit 0x02 is set, and Group is "1" for any non-zero clipping.
  const Case cases[] = {
      {"norm", 255, 0, 0x02, "norm (通常)", "255 (100%)", "1", "0"},
      {"mul ", 128, 1, 0x00, "mul  (乗算)", "128 (50%)", "0", "1"},
      {"lum ", 191, 0, 0x08, "lum  (輝度)", "191 (74%)", "0", "0"},
      {"pass", 0, 2, 0x1A, "pass (?\?\?)", "0 (0%)", "1", "1"},
      {"dark", 1, 0, 0, "dark (比較（暗）)", "1 (0%)", "0", "0"},
  };
  for (const Case& c : cases) {
    psd_layer l = layer_of(0, 0, 1, 1, {0});
    l.key = c.key, l.opacity = c.opacity, l.clipping = c.clipping, l.flags = c.flags;
    Frames f = load(with_layers({l}));
    const auto& p = f[0].properties;
    EXPECT_EQ(p.size(), 4u);
    EXPECT_EQ(p.at("Mode"), c.mode) << c.key;
    EXPECT_EQ(p.at("Opacity"), c.opacity_text) << c.key;
    EXPECT_EQ(p.at("Visible"), c.visible) << c.key;
    EXPECT_EQ(p.at("Group"), c.group) << c.key;
  }
  EXPECT_STREQ(blend_mode_name(""), "???");
  EXPECT_STREQ(blend_mode_name("NORM"), "???");
  EXPECT_STREQ(blend_mode_name("smud"), "除外");
}

TEST(PsdReader, LayersWithoutPixelsSkipTheirChannelData) {
  psd_layer folder = layer_of(0, 0, 4, 4, {0xFFFF, 0});
  folder.flags = 0x18;  // a folder record: its data is skipped by the declared lengths
  // A 0 by 0 layer with an empty raw plane keeps its position but has no pixels.
  psd_layer empty = layer_of(3, 3, 0, 0, {0});
  empty.channels[0].data = psd_raw("");
  psd_layer backwards;  // bottom above top: no pixels, never a negative size
  backwards.top = 5, backwards.bottom = 2, backwards.right = 1;
  backwards.channels.push_back({0, psd_raw("")});
  psd_layer after = layer_of(1, 2, 2, 1, {0}, 9);
  // The last layer reads its own 9s only if the data of all three earlier layers was skipped by
  // exactly their declared lengths. It has no transparency channel, so it comes out opaque.
  Frames f = load(with_layers({folder, empty, backwards, after}));
  ASSERT_EQ(f.size(), 4u);
  EXPECT_EQ(f[0].Data(), nullptr);
  EXPECT_EQ(f[0].properties.at("Visible"), "0");
  EXPECT_EQ(f[1].Data(), nullptr);
  EXPECT_EQ(f[1].x, 3);
  EXPECT_EQ(f[2].Data(), nullptr);
  ASSERT_EQ(f[3].Width(), 2);
  EXPECT_EQ(pixel(f[3], 1, 0), 0xFF090000u);
}

TEST(PsdReader, ZeroWidthDocuments) {
  psd_doc raw = rgb_doc();
  // A width of 0 gives no composite pixels but keeps the declared height.
  raw.width = 0, raw.height = 5;
  raw.merged = psd_raw("");
  Frames f = load(raw);
  EXPECT_EQ(f.Data(), nullptr);
  EXPECT_EQ(f.height, 5);

  psd_doc packed = raw;
  // With PackBits the composite holds five zero row counts for each of three channels. This
  // document is refused with a message naming the reader's pixel loader.
  packed.merged = be16(1) + std::string(30, '\0');  // 5 counts for each of 3 channels
  EXPECT_EQ(refusal(packed), "runtime error: psd_in::LoadPixelData[161]");
}

TEST(PsdReader, UnpackBitsStaysInsideTheRowAndTheInput) {
  struct Case {
    const char* what;
    std::string input;
    int row;
    std::string expected;
  };
  // A header byte n from 0 to 127 copies the next n + 1 bytes; n from -1 to -127 repeats the next
  // byte 1 - n times; -128 (0x80) does nothing. So 0xFD repeats "c" four times, 0x81 asks for 128
  // copies and 0x05 for six literal bytes, each cut at the end of the row or the input.
  const Case cases[] = {
      {"literal then repeat", std::string("\x01" "ab" "\xFD" "c", 5), 6, "abcccc"},
      {"a repeat past the row is cut", std::string("\x81" "z", 2), 4, "zzzz"},
      {"a literal past the row is cut", std::string("\x05" "abcdef", 7), 3, "abc"},
      {"a literal past the input is cut", std::string("\x05" "ab", 3), 4, std::string("ab\0\0", 4)},
      {"a repeat without its byte", std::string("\xFE", 1), 2, std::string(2, '\0')},
      {"128 is a no-op", std::string("\x80\x00q", 3), 2, std::string("q\0", 2)},
  };
  for (const Case& c : cases) {
    // The output starts as zeros, so bytes that unpack_bits never writes show up as zeros in the
    // expected strings.
    std::string out(c.row, '\0');
    unpack_bits(reinterpret_cast<uint8_t*>(out.data()), c.row, reinterpret_cast<const uint8_t*>(c.input.data()),
                int(c.input.size()));
    EXPECT_EQ(out, c.expected) << c.what;
  }
}

TEST(PsdReader, BadDocumentsAreRefusedWithTheReadersMessage) {
  auto doc = [](auto change) {
    // Each case is a copy of rgb_doc with fields changed by the given lambda.
    psd_doc d = rgb_doc();
    change(d);
    return d;
  };
  psd_layer long_channel = layer_of(0, 0, 1, 1, {0});
  // The record declares one byte more than the channel holds.
  long_channel.channels[0].extra_length = 1;
  psd_layer bad_signature = layer_of(0, 0, 1, 1, {0});
  bad_signature.blocks = test::psd_block("luni", be32(0), "8BIX");
  psd_layer packbits_3 = layer_of(0, 0, 1, 1, {0});
  // Compression 3 followed by two zero bytes.
  packbits_3.channels[0].data = be16(3) + be16(0);
  struct Case {
    const char* what;
    psd_doc doc;
    const char* message;
  };
  // Indexed mode needs a 768-byte colour table, so a 256-byte table and no table are refused
  // alike. Colour data in RGB mode is refused with the colour-mode message, and composite
  // compression 2 gives "invalid comp type".
  const Case cases[] = {
      {"version 2", doc([](psd_doc& d) { d.version = 2; }), "invalid version"},
      {"16 bits", doc([](psd_doc& d) { d.depth = 16; }), "invalid depth 16 (read are 8 bits per channel in grayscale (1), indexed (2) and RGB (3) mode)"},
      {"colour data in RGB", doc([](psd_doc& d) { d.color_data = std::string(768, '\0'); }),
       "invalid color mode 3 (read are 8 bits per channel in grayscale (1), indexed (2) and RGB (3) mode)"},
      {"a short colour table", doc([](psd_doc& d) { d.mode = 2, d.channels = 1, d.color_data = std::string(256, '\0'); }),
       "invalid color_mode_size"},
      {"indexed without a colour table", doc([](psd_doc& d) { d.mode = 2, d.channels = 1; }), "invalid color_mode_size"},
      {"CMYK", doc([](psd_doc& d) { d.mode = 4; }), "invalid color mode 4 (read are 8 bits per channel in grayscale (1), indexed (2) and RGB (3) mode)"},
      {"ZIP composite", doc([](psd_doc& d) { d.merged = be16(2) + std::string(12, '\0') + std::string(12, '\0'); }),
       "invalid comp type"},
      {"a channel one byte longer than its data", with_layers({long_channel}), "invalid data"},
      {"a tagged block that is not 8BIM", with_layers({bad_signature}), "must be 8BIM"},
      {"a layer channel of compression 3", with_layers({packbits_3}), "invalid comp type"},
  };
  for (const Case& c : cases) EXPECT_EQ(refusal(c.doc), c.message) << c.what;

  psd_doc bad_blend = with_layers({layer_of(0, 0, 1, 1, {0})});
  std::string file = psd_file(bad_blend);
  // The first "8BIMnorm" in the file is the blend signature of the layer record, and its four
  // signature bytes become "8BIX".
  file.replace(file.find("8BIMnorm"), 4, "8BIX");
  EXPECT_EQ(test::reader_message(file, "t.psd"), "must be 8BIM");
}

// Every count and length the file gives is held against what the stream
// holds: each of these must be refused at once, not allocate or loop.
TEST(PsdReader, HostileCountsAndLengthsAreRefused) {
  auto doc = [](auto change) {
    psd_doc d = rgb_doc();
    change(d);
    return d;
  };
  auto layered = [](auto change) {
    // Each such case wraps one 1 by 1 layer, changed by the lambda, into a document.
    psd_layer l = layer_of(0, 0, 1, 1, {0});
    change(l);
    return with_layers({l});
  };
  psd_layer wide = layer_of(0, 0, 1, 1, {0});
  // right minus left is 2^32 - 1, more than 32 bits can hold.
  wide.left = INT32_MIN, wide.right = INT32_MAX;  // a width that overflows 32 bits
  struct Case {
    const char* what;
    std::string file;
    const char* message;
  };
  // Each file holds only a few dozen bytes, so 65535 channels, 30000 rows, a 30000 by 30000
  // composite or layer, and lengths near 2^31 or 2^32 cannot be filled. The resources length sits
  // at byte 30, after the 26-byte header and the 4-byte colour data length. The layer channel
  // count sits at byte 60: 34 bytes before the layer section, its two lengths, the 16-bit layer
  // count and the record's four 32-bit edges.
  const Case cases[] = {
      {"65535 merged channels of PackBits rows",
       psd_file(doc([](psd_doc& d) { d.channels = 65535, d.height = 30000, d.merged = be16(1) + be16(1); })),
       "invalid data"},
      {"65535 raw merged channels", psd_file(doc([](psd_doc& d) { d.channels = 65535; })), "invalid data"},
      {"a composite larger than the file can fill",
       psd_file(doc([](psd_doc& d) { d.width = 30000, d.height = 30000; })), "invalid data"},
      {"a negative width", psd_file(doc([](psd_doc& d) { d.width = 0x80000000u; })), "invalid data"},
      {"image resources past the end", psd_file(doc([](psd_doc& d) { d.resources = "x"; })).replace(30, 4, be32(0xFFFFFFF0)),
       "invalid data"},
      {"a layer section past the end", psd_file(doc([](psd_doc& d) { d.layers = be32(0x7FFFFFFF); })), "invalid data"},
      {"32767 layers in a few bytes", psd_file(with_layers({layer_of(0, 0, 1, 1, {0})}, 32767)), "invalid data"},
      {"65535 layer channels",
       psd_file(layered([](psd_layer& l) { l.channels.assign(1, {0, psd_raw("\x01")}); })).replace(60, 2, be16(65535)),
       "invalid data"},
      {"a channel length past the end", psd_file(layered([](psd_layer& l) { l.channels[0].extra_length = 0x7FFFFFF0; })),
       "invalid data"},
      {"a layer larger than its channels can fill",
       psd_file(layered([](psd_layer& l) { l.right = 30000, l.bottom = 30000; })), "invalid data"},
      {"a layer without channels the size of a wall",
       psd_file(layered([](psd_layer& l) { l.right = 20000, l.bottom = 20000, l.channels.clear(); })), "invalid data"},
      {"a width that overflows", psd_file(with_layers({wide})), "invalid data"},
      {"a tagged block length that wraps the position",
       psd_file(layered([](psd_layer& l) { l.blocks = "8BIMlyid" + be32(0xFFFFFFF4) + be32(0); })), "invalid data"},
      {"a unicode count past its block", psd_file(layered([](psd_layer& l) { l.blocks = test::psd_block("luni", be32(0x40000000)); })),
       "invalid data"},
      {"a unicode block too short for its count", psd_file(layered([](psd_layer& l) { l.blocks = test::psd_block("luni", "ab"); })),
       "invalid data"},
      {"a cut file", psd_file(rgb_doc()).substr(0, psd_file(rgb_doc()).size() - 1), "invalid data"},
      {"a cut header", psd_file(rgb_doc()).substr(0, 20), "invalid data"},
  };
  // Every case must give the generic message, not a crash or a partial load.
  for (const Case& c : cases) EXPECT_EQ(test::reader_message(c.file, "t.psd"), c.message) << c.what;
}

TEST(PsdReader, ALayeredDocumentFromImageMagick) {
  // The layer name goes to ImageMagick in UTF-8.
  std::string red_name = reinterpret_cast<const char*>(u8"赤い層");
  // The command builds a 64 by 48 skyblue canvas with two repaged layers, a red one named in UTF-8
  // and a half-transparent green one. It writes them as an RLE-compressed PSD through
  // ImageMagick's convert, which must be installed.
  std::string command = "convert -size 64x48 xc:skyblue \\( -size 20x10 xc:red -set label '" + red_name +
                        "' -repage +5+7 \\) \\( -size 30x20 'xc:rgba(0,255,0,0.5)' -set label grass -repage +30+20 \\)"
                        " -depth 8 -compress RLE layered.psd";
  ASSERT_EQ(std::system(command.c_str()), 0);
  Frames f = test::load_bytes(test::read_file("layered.psd"), "layered.psd");
  EXPECT_EQ(f.width, 64);
  EXPECT_EQ(f.height, 48);
  // 0x87CEEB is 135, 206, 235.
  EXPECT_EQ(pixel(f, 10, 10), 0xFF87CEEBu);  // skyblue
  ASSERT_EQ(f.size(), 2u);
  // ImageMagick writes the name in UTF-8 without a unicode block; the
  // record's bytes are kept as they are.
  EXPECT_EQ(f[0].name, red_name);
  EXPECT_EQ(f[0].x, 5);
  EXPECT_EQ(f[0].y, 7);
  EXPECT_EQ(f[0].Width(), 20);
  EXPECT_EQ(pixel(f[0], 3, 3), 0xFFFF0000u);
  EXPECT_EQ(f[1].name, "grass");
  EXPECT_EQ(f[1].x, 30);
  EXPECT_EQ(f[1].y, 20);
  EXPECT_EQ(f[1].Height(), 20);
  EXPECT_EQ(pixel(f[1], 0, 0) & 0xFFFFFF, 0x00FF00u);
  // Alpha 0.5 becomes about 128, so one step either way is allowed.
  EXPECT_NEAR(int(pixel(f[1], 0, 0) >> 24), 128, 1);
  // The layer's half transparency is held in its alpha channel; its opacity byte is 255.
  EXPECT_EQ(f[1].properties.at("Opacity"), "255 (100%)");
  EXPECT_EQ(f[1].properties.at("Visible"), "0");
  // Find matches the layer name regardless of case.
  EXPECT_EQ(f.Find("GRASS").x, 30);
  // Loading this file logs no messages.
  EXPECT_TRUE(test::logged_messages().empty());

  // Loaded as a sprite it is the composite.
  Sprite sprite;
  test::bytes_in in(test::read_file("layered.psd"), "layered.psd");
  // Loaded as a sprite, the same file gives only the 64 by 48 composite, without alpha.
  load_sprite(sprite, in);
  EXPECT_EQ(sprite.Width(), 64);
  EXPECT_FALSE(sprite.alpha);
}
