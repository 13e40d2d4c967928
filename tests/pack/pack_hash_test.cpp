// Hashes, check word and descrambling against values worked out by hand from
// the format's rules, and the writer's scrambling as their inverse.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "pack/pack_hash.h"
#include "tests/support/pack_writer.h"

namespace {

constexpr uint32_t test_key_check = 0xC55D975Eu;  // the key check of "TestKey-01"

TEST(PackHash, KnownAnswers) {
  // The magic hash is pinned on its own, while the names, mixes and seeds below are all driven
  // from test_key_check.
  EXPECT_EQ(pack_magic_hash, 0x05170497u);
  EXPECT_EQ(pack_key_check("TestKey-01"), test_key_check);
  // The key check is the key hash chained twice: first over "LIRA" from a zero seed, then over
  // "PACK" followed by the key.
  EXPECT_EQ(pack_key_hash(pack_key_hash(0, "LIRA"), "PACKTestKey-01"), test_key_check);

  struct Name { const char* text; uint32_t hash; };
  // Case and slash direction fold away, so both spellings of image/back give one hash. The empty
  // name leaves its seed unchanged, here the key check itself.
  for (const Name& n : {Name{"image/back", 0x15DE60F5u}, Name{"IMAGE\\BACK", 0x15DE60F5u},
                        Name{"a", 0x8CE28EDCu}, Name{"\x83\x5C.png", 0xECF3A81Du}, Name{"", test_key_check}})
    EXPECT_EQ(pack_name_hash(test_key_check, n.text), n.hash) << n.text;

  struct Mix { uint32_t length, check; };
  // Each length gives its own word: 0 and 8 differ only in the lowest bits (...9E against ...9C),
  // while 1 also changes the top bits.
  for (const Mix& m : {Mix{0, 0xD991C29Eu}, Mix{1, 0x1991C29Fu}, Mix{8, 0xD991C29Cu},
                       Mix{1000, 0xD991C224u}, Mix{0xFFFFFFFFu, 0xFE718511u}})
    EXPECT_EQ(pack_mix(test_key_check, m.length), m.check) << m.length;

  struct Seed { uint32_t check; uint64_t state; };
  for (const Seed& s : {Seed{0, 0x01A8AF277716913Bull}, Seed{0x12345678u, 0x410953D709EF3043ull},
                        Seed{0xFFFFFFFFu, 0x2F151641FCF4BA16ull}})
    EXPECT_EQ(pack_seed(s.check), s.state) << s.check;

  // Nineteen bytes is two whole 8-byte units and three left over, so the tail path runs too. The
  // state after the call is pinned because later calls carry it on.
  std::vector<uint8_t> in(19), out(19);
  for (int i = 0; i < 19; ++i) in[i] = static_cast<uint8_t>(i + 1);
  uint64_t state = pack_seed(0x12345678u);
  pack_descramble(out.data(), in.data(), 19, state);
  const uint8_t expected[19] = {0x42, 0x32, 0xec, 0x0d, 0xd2, 0x55, 0x0e, 0x49, 0x8c, 0x68,
                                0xd0, 0x1b, 0xa4, 0xa7, 0x18, 0x9a, 0x00, 0xd9, 0xb8};
  EXPECT_EQ(std::vector<uint8_t>(expected, expected + 19), out);
  EXPECT_EQ(state, 0x485EA29A6763A411ull);
}

TEST(PackHash, WordsAddWithoutCarryBetweenThem) {
  // Each 16-bit lane adds on its own and wraps. In the second case the lanes give
  // 0x8000+0x8000=0x0000, 0x0000+0x0001=0x0001, 0x7FFF+0x0001=0x8000 and 0xFFFF+0x0001=0x0000,
  // with nothing carried upward.
  EXPECT_EQ(pack_add_words(0xFFFF'FFFF'FFFF'FFFFull, 0x0001'0001'0001'0001ull), 0u);
  EXPECT_EQ(pack_add_words(0x8000'0000'7FFF'FFFFull, 0x8000'0001'0001'0001ull), 0x0000'0001'8000'0000ull);
}

TEST(PackHash, NameFoldingClasses) {
  struct Pair { uint8_t a, b; bool same; };
  const Pair pairs[] = {
      {'A', 'a', true},   {'Z', 'z', true},   {'/', '\\', true},  {0x01, 0x1F, true},
      {0x01, 0x7F, true}, {0xBE, 0xC0, true}, {0xBF, 0xC1, true},
      {'@', '`', false},  {'[', '{', false},  {'^', '~', false},  {0xBE, 0xBF, false},
      {'A', 'B', false},  {0x80, 0xA0, false}, {0x7F, 0x20, false}, {'/', '.', false},
  };
  for (const Pair& p : pairs) {
    const char a[] = {static_cast<char>(p.a), 0}, b[] = {static_cast<char>(p.b), 0};
    // One-byte names under the same seed hash alike only when their bytes fold to one class, so
    // hash equality stands in for reading the fold table.
    EXPECT_EQ(pack_name_hash(1, a) == pack_name_hash(1, b), p.same) << int(p.a) << " " << int(p.b);
  }
  // The set drops duplicates, so its size counts the distinct folded values.
  std::set<uint8_t> classes(pack_constants::fold.begin(), pack_constants::fold.end());
  EXPECT_EQ(classes.size(), 195u);
  // The trail byte of a double-byte character folds like any other byte.
  EXPECT_EQ(pack_name_hash(1, "\x83\x61"), pack_name_hash(1, "\x83\x41"));
}

// Exact-size vectors, so the sanitiser sees any touch past the length.
TEST(PackHash, DescrambleInvertsTheWriterAtEveryLength) {
  // Lengths 0 to 33 cover every remainder modulo 8 and up to four whole units, with the test
  // writer's scrambling as the reference.
  for (size_t length = 0; length <= 33; ++length) {
    std::string plain;
    for (size_t i = 0; i < length; ++i) plain.push_back(static_cast<char>(i * 37 + length));
    // Each length gets its own seed; the product is cut to 32 bits before seeding.
    const uint64_t seed = pack_seed(static_cast<uint32_t>(length * 0x9E3779B9u));
    const std::string scrambled = test::pack_scramble(plain, seed);
    std::vector<uint8_t> in(scrambled.begin(), scrambled.end()), out(length);

    uint64_t state = seed;
    pack_descramble(out.data(), in.data(), static_cast<uint32_t>(length), state);
    EXPECT_EQ(std::string(out.begin(), out.end()), plain) << length;

    // In place, and in pieces of whole units carrying the state over.
    state = seed;
    // The first piece is a whole number of 8-byte units, about half the data: length 33 splits 16
    // + 17 and length 15 splits 0 + 15, so a zero-length first call is covered too.
    const uint32_t first = static_cast<uint32_t>(length / 16 * 8);
    pack_descramble(in.data(), in.data(), first, state);
    pack_descramble(in.data() + first, in.data() + first, static_cast<uint32_t>(length - first), state);
    EXPECT_EQ(std::string(in.begin(), in.end()), plain) << length;
  }
}

}  // namespace
