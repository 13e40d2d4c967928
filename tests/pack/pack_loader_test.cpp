// PackLoader over archives made by the test writer: every entry back byte for
// byte, the index rules, and each kind of damage behaving as it must.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "foundation/buffer.h"
#include "pack/pack_hash.h"
#include "pack/pack_loader.h"
#include "tests/support/pack_writer.h"
#include "tests/support/temp_dir.h"

namespace {

using test::PackEntrySpec;
using test::PackFolderSpec;
using test::PackSpec;

// Copies the buffer's bytes, zeros included, so entry data can be compared as a std::string.
std::string bytes_of(const Buffer& b) { return std::string(reinterpret_cast<const char*>(b.Data()), b.Size()); }

std::string pattern(size_t size, int salt) {
  std::string s;
  // The i >> 8 term changes the bytes every 256 positions, so long entries do not repeat with a
  // short period and a misplaced block shows.
  for (size_t i = 0; i < size; ++i) s.push_back(static_cast<char>((i * 131 + salt * 7) ^ (i >> 8)));
  return s;
}

// The loader's error log in the working directory; the tests expect an empty string when nothing
// was logged.
std::string log_text() { return test::read_file("ERROR.txt"); }

// Finds an entry and returns its bytes; "<miss>" when the archive has none.
std::string find(PackLoader& loader, const char* folder, const char* name) {
  Buffer out;
  // Find returns false for a miss; a damaged entry raises instead, which find_error turns into
  // text.
  if (!loader.Find(folder, name, out)) return "<miss>";
  return bytes_of(out);
}

// What Find raised, or "" when it did not.
std::string find_error(PackLoader& loader, const char* folder, const char* name) {
  Buffer out;
  try {
    loader.Find(folder, name, out);
  } catch (const std::runtime_error& e) {
    // Only std::runtime_error is caught; any other exception escapes and fails the test.
    return e.what();
  }
  return "";
}

TEST(PackLoader, YieldsEveryEntryByteForByte) {
  PackSpec spec;
  spec.version = 7;
  // Payload lengths 0, 1, 7, 8, 9 and 4099 fall on both sides of the 8-byte descrambling units.
  // The sound name is a double-byte name whose trail bytes include 0x5C, the backslash value.
  spec.folders = {
      {"script", {{"start.txt", ".start\n"}, {"empty.txt", ""}}},
      {"image/back", {{"bg01.png", pattern(1, 1)}, {"bg02.png", pattern(7, 2)}, {"bg03.png", pattern(8, 3)},
                      {"bg04.png", pattern(9, 4)}, {"bg05.png", pattern(4099, 5)}}},
      {"sound/se", {{"\x83\x5C\x83\x93.ogg", pattern(300, 6)}}},
  };
  test::write_pack("a.dat", spec);

  PackLoader loader;
  // Open reads and checks the whole index before it returns.
  ASSERT_TRUE(loader.Open("a.dat", test::pack_test_key));
  EXPECT_EQ(loader.version(), 7u);
  EXPECT_EQ(loader.path(), "a.dat");
  for (const PackFolderSpec& folder : spec.folders)
    for (const PackEntrySpec& entry : folder.entries)
      EXPECT_EQ(find(loader, folder.name.c_str(), entry.name.c_str()), entry.data) << entry.name;

  // Folder and name in any ASCII case and either slash.
  EXPECT_EQ(find(loader, "IMAGE\\Back", "BG05.PNG"), pattern(4099, 5));
  EXPECT_EQ(find(loader, "Script", "START.TXT"), ".start\n");
  // A name is found only in its own folder.
  EXPECT_EQ(find(loader, "image/back", "start.txt"), "<miss>");
  // Folder and name stay apart: splitting the same path at another slash misses.
  EXPECT_EQ(find(loader, "image", "back/bg01.png"), "<miss>");
  EXPECT_EQ(find(loader, "nowhere", "bg01.png"), "<miss>");
}

TEST(PackLoader, IndexRules) {
  PackSpec spec;
  spec.folders = {
      {"image/back", {{"a.png", "first a"}, {"b.png", "bee"}}},
      {"script", {{"x.txt", "ex"}}},
      // A second record of the same folder, written another way, merges in.
      {"IMAGE\\BACK", {{"c.png", "sea"}, {"A.PNG", "second a, still owns its block"}, {"d.png", "dee"}}},
      // The block's own length field decides what is read.
      {"system", {{"short.txt", "0123456789", 200}, {"after.txt", "behind the gap"}}},
  };
  test::write_pack("a.dat", spec);
  PackLoader loader;
  ASSERT_TRUE(loader.Open("a.dat", test::pack_test_key));
  // The two spellings of image/back merge, so four records make three folders.
  EXPECT_EQ(loader.index().size(), 3u);
  // A repeated name keeps its first entry: A.PNG in the later record does not replace a.png.
  EXPECT_EQ(find(loader, "image/back", "a.png"), "first a");
  EXPECT_EQ(find(loader, "image/back", "b.png"), "bee");
  EXPECT_EQ(find(loader, "image/back", "c.png"), "sea");
  EXPECT_EQ(find(loader, "image/back", "d.png"), "dee");
  EXPECT_EQ(find(loader, "script", "x.txt"), "ex");
  // short.txt gives its ten bytes despite the 200 in its spec, and after.txt behind it still
  // reads.
  EXPECT_EQ(find(loader, "system", "short.txt"), "0123456789");
  EXPECT_EQ(find(loader, "system", "after.txt"), "behind the gap");

  // No entries at all.
  test::write_pack("empty.dat", PackSpec{});
  PackLoader empty;
  // An archive with no records still opens, with an empty index, and every lookup misses.
  ASSERT_TRUE(empty.Open("empty.dat", test::pack_test_key));
  EXPECT_TRUE(empty.index().empty());
  EXPECT_EQ(find(empty, "script", "x.txt"), "<miss>");
}

TEST(PackLoader, ArchivesThatDoNotOpen) {
  const PackFolderSpec folder{"script", {{"a.txt", "aaa"}, {"b.txt", "bbb"}}};
  struct Case {
    const char* what;
    PackSpec spec;
    const char* logged;  // "" when nothing may reach the log
  };
  std::vector<Case> cases;
  // Each case starts from the same two-entry folder and applies one change to it.
  auto add = [&](const char* what, const char* logged, auto change) {
    PackSpec spec;
    spec.folders = {folder};
    change(spec);
    cases.push_back({what, spec, logged});
  };
  // Failures up to the end of the 16-byte header, a wrong magic or key included, return false
  // without writing to the log.
  add("wrong magic", "", [](PackSpec& s) { s.magic = "LIRAPACX"; });
  add("another key", "", [](PackSpec& s) { s.key = "OtherKey-2"; });
  add("empty file", "", [](PackSpec& s) { s.truncate_at = 0; });
  add("magic only", "", [](PackSpec& s) { s.truncate_at = 8; });
  add("header cut", "", [](PackSpec& s) { s.truncate_at = 15; });
  // From here the header is whole and the index block is missing, damaged or claims an impossible
  // length, and each of these logs "parity check error".
  add("no index block", "parity check error", [](PackSpec& s) { s.truncate_at = 16; });
  add("index check word", "parity check error", [](PackSpec& s) { s.index_wrong_check = true; });
  add("index length past the end", "parity check error", [](PackSpec& s) { s.index_length = 0xFFFFFFF0u; });
  add("index length 2 GiB", "parity check error", [](PackSpec& s) { s.index_length = 0x7FFFFFFFu; });
  // The cut lands 20 bytes into the index payload, past the 16-byte header and the 8 bytes ahead
  // of the payload.
  add("index payload cut", "parity check error", [](PackSpec& s) { s.truncate_at = 16 + 8 + 20; });
  // Damage inside the records, found after the index block itself checked out, fails Open without
  // a log line.
  add("count past the payload", "", [](PackSpec& s) { s.folders[0].claimed_count = 3; });
  add("count of four billion", "", [](PackSpec& s) { s.folders[0].claimed_count = 0xFFFFFFFFu; });
  add("record cut in its head", "", [](PackSpec& s) { s.index_tail = std::string(4, '\x01'); });
  add("record cut in an entry", "", [](PackSpec& s) { s.index_tail = std::string("\1\0\0\0\1\0\0\0\5\0\0\0", 12); });

  for (const Case& c : cases) {
    // Each case starts with no log, so a message from the case before cannot satisfy or spoil this
    // one.
    std::filesystem::remove("ERROR.txt");
    test::write_pack("bad.dat", c.spec);
    PackLoader loader;
    EXPECT_FALSE(loader.Open("bad.dat", test::pack_test_key)) << c.what;
    // A failed Open leaves no partial index behind.
    EXPECT_TRUE(loader.index().empty()) << c.what;
    if (*c.logged)
      EXPECT_NE(log_text().find(c.logged), std::string::npos) << c.what;
    else
      EXPECT_EQ(log_text(), "") << c.what;
  }

  // A missing file: the file layer's message, with the file-name part only.
  std::filesystem::remove("ERROR.txt");
  PackLoader loader;
  EXPECT_FALSE(loader.Open("folder\\missing.dat", test::pack_test_key));
  // The message names only the last path part, the one after the backslash.
  EXPECT_NE(log_text().find("FIO error: missing.dat"), std::string::npos);
}

TEST(PackLoader, DamagedEntriesRaiseToTheCaller) {
  PackSpec spec;
  spec.folders = {{"f", {
      {"good", "good data"},
      {"check", "check word for another length", std::nullopt, std::nullopt, true},
      {"altered", "altered"},
      // Length fields whose check words fit but which the file cannot back.
      {"huge", "tiny", std::nullopt, 0xFFFFFFF0u},
      {"big", "tiny", std::nullopt, 0x7FFFFFFFu},
      {"last", pattern(100, 9)},
  }}};
  // Built in memory so that bytes can be altered before the file is written.
  std::string archive = test::build_pack(spec);
  // Altered payload bytes read without complaint, into other data.
  const size_t altered_at = archive.find(test::pack_block(pack_key_check(test::pack_test_key), "altered", 7));
  ASSERT_NE(altered_at, std::string::npos);
  // Skips the 8 bytes ahead of the payload and flips bits in the first payload byte. The read
  // still succeeds, with the same length and other bytes.
  archive[altered_at + 8] ^= 0x55;
  test::write_file("a.dat", archive);

  PackLoader loader;
  ASSERT_TRUE(loader.Open("a.dat", test::pack_test_key));
  EXPECT_EQ(find(loader, "f", "good"), "good data");
  const std::string altered = find(loader, "f", "altered");
  EXPECT_EQ(altered.size(), 7u);
  EXPECT_NE(altered, "altered");
  // A check word made for another length, or a length the file cannot hold, raises rather than
  // missing.
  for (const char* name : {"check", "huge", "big"})
    EXPECT_EQ(find_error(loader, "f", name), "parity check error") << name;

  // The buffer is given a size and a first byte, to show that a raising Find leaves both
  // untouched.
  Buffer out(3);
  out.Data()[0] = 'k';
  EXPECT_THROW(loader.Find("f", "check", out), std::runtime_error);
  EXPECT_EQ(out.Size(), 3) << "a failed read leaves the caller's buffer alone";
  EXPECT_EQ(out.Data()[0], 'k');

  // The payload cut by the end of the file raises; it never reads as zeros.
  test::write_file("a.dat", archive.substr(0, archive.size() - 10));
  EXPECT_EQ(find_error(loader, "f", "last"), "parity check error");
  test::write_file("a.dat", archive.substr(0, archive.size() - 100 - 4));
  EXPECT_EQ(find_error(loader, "f", "last"), "parity check error");

  // The archive gone after it was opened: the kept file still holds what
  // the index was read from.
  std::filesystem::remove("a.dat");
  EXPECT_EQ(find(loader, "f", "good"), "good data");
}

TEST(PackLoader, EntryBeyondFourGibibytes) {
  PackSpec spec;
  // The two fillers push far.ogg's offset past 4 GiB. Building that file needs a sparse write, and
  // the test is skipped when the writer throws.
  spec.folders = {{"voice", {{"filler", "", 0xFFFFFFF0u, std::nullopt, false, true},
                             {"filler2", "", 0x10000, std::nullopt, false, true},
                             {"far.ogg", pattern(5000, 11)}}}};
  try {
    test::write_pack("big.dat", spec);
  } catch (const std::exception& e) {
    GTEST_SKIP() << "no sparse file of 4 GiB here: " << e.what();
  }
  ASSERT_GT(std::filesystem::file_size("big.dat"), 0x100000000ull);
  PackLoader loader;
  ASSERT_TRUE(loader.Open("big.dat", test::pack_test_key));
  // The index keeps an offset above 32 bits, and Find reads at it.
  EXPECT_GT(loader.index().begin()->second.rbegin()->second.offset, 0x100000000ull);
  EXPECT_EQ(find(loader, "voice", "far.ogg"), pattern(5000, 11));
}

TEST(PackLoader, VersionsCompareUnsigned) {
  struct Case { uint32_t a, b; bool a_first; };
  for (const Case& c : {Case{2, 1, true}, Case{1, 2, false}, Case{5, 5, false},
                        Case{0x80000000u, 0x7FFFFFFFu, true}, Case{0xFFFFFFFFu, 0, true}}) {
    PackSpec spec;
    spec.version = c.a;
    test::write_pack("a.dat", spec);
    spec.version = c.b;
    test::write_pack("b.dat", spec);
    PackLoader a, b;
    ASSERT_TRUE(a.Open("a.dat", test::pack_test_key));
    ASSERT_TRUE(b.Open("b.dat", test::pack_test_key));
    // version_comp puts the higher version first as an unsigned compare: 0x80000000 comes before
    // 0x7FFFFFFF and 0xFFFFFFFF before 0. Equal versions give false, as a strict ordering needs.
    EXPECT_EQ(PackLoader::version_comp()(&a, &b), c.a_first) << c.a << " " << c.b;
  }
}

}  // namespace
