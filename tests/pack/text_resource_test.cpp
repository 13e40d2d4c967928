// The text loader: "txt" then the bare name, archives before loose files for
// each candidate, the text cut at its first zero byte and nothing converted.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pack/pack_storage.h"
#include "pack/resource_loaders.h"
#include "tests/support/pack_writer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/units.h"

namespace {

namespace fs = std::filesystem;

using File = test::ResourceFile;

class TextResource : public testing::Test {
protected:
  // Each placing starts from an empty store.
  void place(const std::vector<File>& files) {
    // Restarts first, so files placed for one case never answer another.
    store_.Restart();
    // Each file is given as archive or loose, its name and its bytes, all under the system folder.
    test::place_resources("system", files);
  }

  test::Units store_{kResourceStoreUnit};
};

TEST_F(TextResource, FindsTxtThenTheBareNameArchivesFirst) {
  struct Case {
    const char* what;
    std::vector<File> files;
    const char* name;
    const char* text;  // nullptr: a miss
  };
  // Candidates run name.txt and then the bare name, each asked of archives before loose files. A
  // name that already ends in an extension, txt or another, is tried only as given.
  const std::vector<Case> cases = {
      {"txt before bare", {{false, "notes", "bare"}, {false, "notes.txt", "txt"}}, "notes", "txt"},
      {"bare alone", {{false, "notes", "bare"}}, "notes", "bare"},
      {"archive before loose", {{false, "notes.txt", "loose"}, {true, "notes.txt", "packed"}}, "notes",
       "packed"},
      {"extension before archive", {{true, "notes", "packed bare"}, {false, "notes.txt", "loose txt"}},
       "notes", "loose txt"},
      {"own extension alone", {{false, "notes.txt.txt", "x"}, {false, "notes", "y"}}, "notes.txt", nullptr},
      {"own extension found", {{false, "notes.txt", "z"}}, "notes.txt", "z"},
      {"other extension", {{false, "notes.ini", "ini"}, {false, "notes.ini.txt", "no"}}, "notes.ini", "ini"},
      {"nothing", {{true, "other.txt", "o"}}, "notes", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    place(c.files);
    std::string out = "before";
    // out starts non-empty, so a miss can be seen leaving it unchanged.
    EXPECT_EQ(load_text_resource(out, "system", c.name), c.text != nullptr);
    EXPECT_EQ(out, c.text ? c.text : "before");
  }
}

TEST_F(TextResource, TextIsCutAtTheFirstZeroAndOtherwiseUnchanged) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"zero inside", std::string("abc\0def", 7), "abc"},
      {"zero first", std::string("\0abc", 4), ""},
      {"empty", "", ""},
      {"bytes as they stand", "\xEF\xBB\xBF" "a\r\nb\x82\xA0\x5C\n", "\xEF\xBB\xBF" "a\r\nb\x82\xA0\x5C\n"},
  };
  // Archive and loose files must give the same text.
  for (bool archive : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.what << (archive ? " (archive)" : " (loose)"));
      place({{archive, "t.txt", c.bytes}});
      // A hit replaces the old contents entirely, even when the text is empty.
      std::string out = "previous contents";
      EXPECT_TRUE(load_text_resource(out, "system", "t"));
      EXPECT_EQ(out, c.text);
    }
  }
}

}  // namespace
