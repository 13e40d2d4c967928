// The resource store: version order between archives, loose folders after
// the archives for each candidate name, the extension rule, the streams it
// fills and the names it refuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/file_stream.h"
#include "pack/pack_hash.h"
#include "pack/pack_storage.h"
#include "tests/support/pack_writer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/units.h"

namespace {

namespace fs = std::filesystem;
using test::PackSpec;

// Reads the stream's whole size in one call; a negative result from read counts as nothing read.
std::string read_all(stream_in& in) {
  std::string s(static_cast<size_t>(in.size()), '\0');
  s.resize(static_cast<size_t>(std::max(0, in.read(s.data(), in.size()))));
  return s;
}

// A loose file under the relative search directory "loose".
void loose(const std::string& path, const std::string& bytes) {
  // Creates the parent folders first, so nested names such as script/sub/loose.txt can be written.
  fs::create_directories(fs::path("loose/" + path).parent_path());
  test::write_file("loose/" + path, bytes);
}

// store_ starts the resource store unit for each test; Restart empties the store between cases.
class ResourceStore : public testing::Test {
protected:
  // Adds an archive holding the given (folder, name, data) entries.
  bool add_pack(uint32_t version, std::vector<test::PackFolderSpec> folders) {
    PackSpec spec;
    spec.version = version;
    spec.folders = std::move(folders);
    // Each archive gets its own file (p0.dat, p1.dat and so on), so a later archive never rewrites
    // one the store already holds.
    const std::string path = "p" + std::to_string(archives_++) + ".dat";
    test::write_pack(path, spec);
    // AddPack opens the archive at once and reports whether it opened.
    return resource_store().AddPack(path.c_str(), test::pack_test_key);
  }

  // The found bytes, or "<miss>".
  std::string lookup(const char* folder, const char* name, const strings& extensions = {}) {
    pack_in in;
    // Without an extension list only the bare name is tried. A found stream must start at position
    // zero.
    if (!open_resource(in, folder, name, extensions)) return "<miss>";
    EXPECT_EQ(in.tell(), 0);
    return read_all(in);
  }

  // Counts archives across cases, so file names stay unique after Restart.
  int archives_ = 0;
  test::Units store_{kResourceStoreUnit};
};

TEST_F(ResourceStore, HighestVersionFirstThenOrderAdded) {
  struct Case {
    const char* what;
    std::vector<std::pair<uint32_t, const char*>> archives;  // in the order added; nullptr: no entry
    const char* found;
  };
  // Archives are ranked by version, highest first and unsigned, then by the order they were added.
  // The first archive that holds the entry answers, so a higher archive without it is passed over.
  const Case cases[] = {
      {"higher wins", {{1, "one"}, {3, "three"}, {2, "two"}}, "three"},
      {"equal: first added", {{5, "first"}, {5, "second"}, {4, "low"}}, "first"},
      {"equal behind a higher", {{2, "a"}, {9, "top"}, {2, "b"}}, "top"},
      {"top bit is higher", {{0x7FFFFFFFu, "big"}, {0x80000000u, "top bit"}, {1, "one"}}, "top bit"},
      {"holder of the entry", {{9, nullptr}, {2, "two"}, {1, "one"}}, "two"},
  };
  for (const Case& c : cases) {
    store_.Restart();
    for (const auto& [version, data] : c.archives) {
      // Every archive gets a script folder, even one that lacks a.txt.
      std::vector<test::PackFolderSpec> folders = {{"script", {{"other.txt", "x"}}}};
      if (data) folders.push_back({"script", {{"a.txt", data}}});
      ASSERT_TRUE(add_pack(version, folders));
    }
    EXPECT_EQ(lookup("script", "a.txt"), c.found) << c.what;
  }
}

TEST_F(ResourceStore, ArchivesThatDoNotOpenAreSkipped) {
  test::write_file("junk.dat", "not an archive at all");
  PackSpec other;
  other.key = "OtherKey-2";
  other.folders = {{"script", {{"a.txt", "other key"}}}};
  test::write_pack("other.dat", other);

  // Junk, a different key and a missing file each return false, and the store stays usable for the
  // next archive.
  EXPECT_FALSE(resource_store().AddPack("junk.dat", test::pack_test_key));
  EXPECT_FALSE(resource_store().AddPack("other.dat", test::pack_test_key));
  EXPECT_FALSE(resource_store().AddPack("missing.dat", test::pack_test_key));
  ASSERT_TRUE(add_pack(0, {{"script", {{"a.txt", "good"}}}}));
  EXPECT_EQ(lookup("script", "a.txt"), "good");
}

TEST_F(ResourceStore, CandidatesInTurnEachAskingArchivesThenLooseFolders) {
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, const char*>> packed;  // name, data in folder "image/back"
    std::vector<std::pair<const char*, const char*>> loose;
    const char* name;
    strings extensions;
    const char* found;
  };
  // For the name bg with {png, jpg}, the candidates run bg.png, bg.jpg, bg. Each candidate is
  // asked of all archives and then of the loose folders before the next is tried, so a loose
  // bg.png beats a packed bg.jpg. A name that already has an extension is tried only as given.
  const Case cases[] = {
      {"loose first extension beats packed second", {{"bg.jpg", "packed jpg"}}, {{"bg.png", "loose png"}},
       "bg", {"png", "jpg"}, "loose png"},
      {"packed beats loose for one candidate", {{"bg.png", "packed png"}}, {{"bg.png", "loose png"}},
       "bg", {"png", "jpg"}, "packed png"},
      {"bare name last", {{"bg", "packed bare"}}, {{"bg.jpg", "loose jpg"}}, "bg", {"png", "jpg"}, "loose jpg"},
      {"bare name when nothing else", {{"bg", "packed bare"}}, {}, "bg", {"png", "jpg"}, "packed bare"},
      {"an extension is tried alone", {{"bg.jpg.png", "wrong"}, {"bg.jpg", "right"}}, {{"bg.png", "wrong"}},
       "bg.jpg", {"png"}, "right"},
      {"an extension is never extended", {{"bg.jpg.png", "wrong"}}, {}, "bg.jpg", {"png"}, "<miss>"},
      {"empty list: bare only", {{"bg.png", "wrong"}}, {{"bg", "loose bare"}}, "bg", {}, "loose bare"},
      {"nothing anywhere", {}, {}, "bg", {"png", "jpg"}, "<miss>"},
  };
  for (const Case& c : cases) {
    store_.Restart();
    // Clears loose files left by the case before.
    fs::remove_all("loose");
    fs::create_directories("loose/image/back");
    test::PackFolderSpec folder{"image/back", {}};
    for (const auto& [name, data] : c.packed) folder.entries.push_back({name, data});
    ASSERT_TRUE(add_pack(0, {folder}));
    // The folder is added before its files are written, and they are still found, so loose folders
    // are searched at lookup time.
    resource_store().AddDirectory("loose");
    for (const auto& [name, data] : c.loose) loose(std::string("image/back/") + name, data);
    EXPECT_EQ(lookup("image/back", c.name, c.extensions), c.found) << c.what;
  }
}

TEST_F(ResourceStore, LooseFolders) {
  // first is searched before loose/, and the trailing slash is accepted. A plain file standing
  // where the folder should be is passed over and does not stop the search.
  resource_store().AddDirectory("first");
  resource_store().AddDirectory("loose/");
  loose("image/mask/wipe.png", "mask");
  loose("Script/Start.TXT", "case differs on disk");
  loose("system/dir.png/inner", "x");
  loose("voice", "a file where the folder should be");
  fs::create_directories("first/image");
  test::write_file("first/image/mask", "a file named like the folder");

  EXPECT_EQ(lookup("image/mask", "wipe.png"), "mask") << "second directory, folder with a slash";
  EXPECT_EQ(lookup("image\\mask", "wipe", {"png"}), "mask");
  // Names match the disk without regard to ASCII case.
  EXPECT_EQ(lookup("script", "start.txt"), "case differs on disk");
  EXPECT_EQ(lookup("system", "dir.png"), "<miss>") << "a directory is no file";
  EXPECT_EQ(lookup("voice", "a.ogg"), "<miss>") << "the folder must be a directory";
  EXPECT_EQ(lookup("image/mask", "none.png"), "<miss>");
}

TEST_F(ResourceStore, StreamsAndTheirNames) {
  ASSERT_TRUE(add_pack(0, {{"script", {{"packed.txt", "from the archive"}, {"zero.txt", ""}}}}));
  resource_store().AddDirectory("loose");
  loose("script/sub/loose.txt", "from the folder");

  pack_in in;
  ASSERT_TRUE(resource_store().Open(in, "script", "packed.txt"));
  // An archive stream has an empty name; a loose stream is named by the file's last path part.
  EXPECT_STREQ(in.name(), "");
  // The size is the entry's length, sixteen bytes here.
  EXPECT_EQ(in.size(), 16);
  EXPECT_EQ(in.tell(), 0);
  EXPECT_EQ(read_all(in), "from the archive");

  ASSERT_TRUE(resource_store().Open(in, "script", "zero.txt"));
  EXPECT_EQ(in.size(), 0);

  // A backslash inside the name reaches a subfolder of the loose folder.
  ASSERT_TRUE(resource_store().Open(in, "script", "sub\\loose.txt"));
  EXPECT_STREQ(in.name(), "loose.txt");
  EXPECT_EQ(read_all(in), "from the folder");

  // A miss leaves the stream as it was: one that holds a stream keeps it and
  // its position, an empty one stays empty.
  in.seek(5);
  EXPECT_FALSE(resource_store().Open(in, "script", "none.txt"));
  EXPECT_STREQ(in.name(), "loose.txt");
  EXPECT_EQ(in.tell(), 5);
  pack_in empty;
  EXPECT_FALSE(open_resource(empty, "script", "none", {"txt"}));
  EXPECT_EQ(empty.size(), 0);
  char c;
  // An empty pack_in reads nothing.
  EXPECT_EQ(empty.read(&c, 1), 0);

  // The archive entry outlives the pack_in that found it.
  smart_ptr<stream_in> kept;
  {
    pack_in found;
    ASSERT_TRUE(resource_store().Open(found, "script", "packed.txt"));
    // held() shares the inner stream, which keeps the entry readable after found is destroyed.
    kept = found.held();
  }
  EXPECT_EQ(read_all(*kept), "from the archive");
}

TEST_F(ResourceStore, NamesThatLeaveTheResourceFoldersMiss) {
  // Absolute spellings of the working directory's secret.txt are built from this path.
  const std::string base = fs::current_path().string();
  test::write_file("secret.txt", "outside");
  // A file just outside script in the loose folder, so a parent step from script would reach it.
  loose("secret.txt", "outside the folder");
  loose("script/a..b.txt", "dots inside a name");
  loose("script/..txt", "leading dots");
  loose("script/\xE8\xA1\xA8..", "trail byte 0x5C before the dots");  // "表.." in UTF-8
  // The archive holds an entry named ../secret.txt, yet the lookup still misses, so such names are
  // refused before any archive is asked.
  ASSERT_TRUE(add_pack(0, {{"script", {{"../secret.txt", "packed under a dotted name"}}}}));
  resource_store().AddDirectory("loose");

  struct Case { const char* folder; std::string name; const char* found; };
  // Parent steps with either slash, in the folder or in the name, absolute paths and the
  // drive-letter form all miss. Dots that are not a whole path part still find their files, and in
  // the last case the 0x5C belongs to the double-byte character.
  const Case cases[] = {
      {"script", "../secret.txt", "<miss>"},
      {"script", "..\\secret.txt", "<miss>"},
      {"script", "sub/../../secret.txt", "<miss>"},
      {"script", "..", "<miss>"},
      {"script/..", "secret.txt", "<miss>"},
      {"..", "secret.txt", "<miss>"},
      {"script", "\\" + base + "\\secret.txt", "<miss>"},
      {"script", base + "/secret.txt", "<miss>"},
      {"script", "C:secret.txt", "<miss>"},
      {"/", (base + "/secret.txt").substr(1), "<miss>"},
      {"script", "a..b.txt", "dots inside a name"},
      {"script", "..txt", "leading dots"},
      {"script", "\x95\x5C..", "trail byte 0x5C before the dots"},
  };
  for (const Case& c : cases) EXPECT_EQ(lookup(c.folder, c.name.c_str()), c.found) << c.folder << " " << c.name;
}

// An archive is opened once, when it is added: lookups reach it by the file
// it keeps, not by its (relative) path.
TEST_F(ResourceStore, ArchivesStayOpenFromTheirAddingOn) {
  ASSERT_TRUE(add_pack(1, {{"script", {{"a.txt", "in the archive"}}}}));
  fs::create_directory("elsewhere");
  // From here the relative p0.dat no longer resolves, so only the file the store holds can answer.
  fs::current_path("elsewhere");
  EXPECT_EQ(lookup("script", "a", {"txt"}), "in the archive");
  EXPECT_EQ(lookup("script", "a.txt"), "in the archive");
  EXPECT_EQ(lookup("script", "b.txt"), "<miss>");
  // Restores the working directory for the tests that follow.
  fs::current_path("..");
}

TEST_F(ResourceStore, FailuresRaiseToTheCaller) {
  PackSpec spec;
  spec.folders = {{"script", {{"bad.txt", "damaged", std::nullopt, std::nullopt, true}}}};
  test::write_pack("p.dat", spec);
  // The entry is written damaged, yet AddPack succeeds; the damage surfaces only when the entry is
  // read.
  ASSERT_TRUE(resource_store().AddPack("p.dat", test::pack_test_key));
  resource_store().AddDirectory("loose");
  loose("script/held.txt", "held by a writer");

  pack_in in;
  try {
    // The damaged block raises instead of falling through to the loose folders.
    open_resource(in, "script", "bad", {"txt"});
    ADD_FAILURE() << "a damaged block must raise";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "parity check error");
  }
  // A loose file that exists but cannot be opened (a writer holds it).
  file_out writer("loose\\script\\held.txt");
  try {
    open_resource(in, "script", "held.txt", {});
    ADD_FAILURE() << "an unopenable file must raise";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "FIO error: held.txt");
  }
  // Neither raise filled the stream.
  EXPECT_EQ(in.size(), 0);
}

TEST_F(ResourceStore, TheGameKeyOpensItsArchives) {
  // The game key is ten characters long.
  EXPECT_EQ(std::string(pack_game_key()).size(), 10u);
  PackSpec spec;
  spec.key = pack_game_key();
  spec.folders = {{"system", {{"config.txt", "game"}}}};
  test::write_pack("game.dat", spec);
  ASSERT_TRUE(resource_store().AddPack("game.dat", pack_game_key()));
  // The same archive does not open under another key.
  EXPECT_FALSE(resource_store().AddPack("game.dat", test::pack_test_key));
  EXPECT_EQ(lookup("system", "config", {"txt"}), "game");
}

TEST(ResourceStoreLifecycle, UsedBeforeStartUpIsALogicError) {
  pack_in in;
  // No Units started the store, so using it is a logic error rather than a miss.
  EXPECT_THROW(open_resource(in, "script", "a.txt", {}), std::logic_error);
}

}  // namespace

namespace {

// A start of the unit begins with an empty store, even over a store it did
// not end: nothing added in one run is found in the next.
TEST_F(ResourceStore, EachStartOfTheUnitBeginsEmpty) {
  loose("script/a.txt", "loose");
  ASSERT_TRUE(add_pack(1, {{"script", {{"b.txt", "packed"}}}}));
  resource_store().AddDirectory("loose");
  ASSERT_EQ(lookup("script", "a.txt"), "loose");
  // Restarting the unit while store_ still holds it drops both the archives and the loose folders.
  resource_store_module_init();
  EXPECT_EQ(lookup("script", "a.txt"), "<miss>");
  EXPECT_EQ(lookup("script", "b.txt"), "<miss>");
}

}  // namespace
