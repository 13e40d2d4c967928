// Root functions over the stage, the transitions and plain data.
#include <filesystem>

#include "stage/stage_module.h"
#include "tests/scriptapi/api_fixture.h"
#include "scriptapi/system_api.h"
#include "tests/support/temp_dir.h"
#include "view/image_view.h"

namespace {

using apitest::ApiTest;

// Each row pairs a text with the integer str2num must return. A 0x or 0X prefix reads hex, and a
// lone leading 0 reads octal, so "09" stops at the 9 and gives 0. Leading space, a sign and
// trailing letters are handled as the rows show, and values past 32 bits clamp: "4294967296" gives
// INT32_MAX rather than wrapping.
TEST_F(ApiTest, Str2numChoosesItsBaseByThePrefix) {
  struct Case {
    const char* text;
    int32_t value;
  };
  const Case cases[] = {
      {"0x1F", 31},        {"0X1f", 31},         {"010", 8},          {" 42abc", 42},
      {"abc", 0},          {"", 0},              {"-17", -17},        {"+5", 5},
      {"09", 0},           {"4294967296", INT32_MAX}, {"-99999999999", INT32_MIN},
      {"0x7FFFFFFF", INT32_MAX}, {"99999999999999999999999", INT32_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(RunInt(std::string("return str2num(\"") + c.text + "\");"), c.value);
  }
}

// A capital B at the start sends the name to slot 1 and anything else to slot 0, and each
// assignment empties the other slot; hooks.assigned keeps both names in call order.
TEST_F(ApiTest, AssignImageChoosesTheSlotByACapitalB) {
  Run("AssignImage(\"Bsky\");");
  EXPECT_EQ(the_stage().Slot(1).name, "Bsky");
  EXPECT_EQ(the_stage().Slot(0).name, "");
  Run("AssignImage(\"bsky\");");
  EXPECT_EQ(the_stage().Slot(0).name, "bsky");
  EXPECT_EQ(the_stage().Slot(1).name, "");
  EXPECT_EQ(hooks.assigned, (std::vector<std::string>{"Bsky", "bsky"}));
}

TEST_F(ApiTest, ClearImageLeavesNoQueuedMotion) {
  Action move;
  move.delay = 500;
  move.mx = 30;
  // Ports 2 and 3 each get a move with a delay of 500, so both queues still hold it when
  // ClearImage runs.
  the_stage().Queue(2, move);
  the_stage().Queue(3, move);
  // The filter is set first so that ClearImage putting add and sub back to zero can be seen.
  Run("AssignFilter(0x102030, 0x010101);");
  EXPECT_EQ(the_stage().Filter().add, 0x102030);
  EXPECT_EQ(the_stage().Filter().sub, 0x010101);
  Run("ClearImage();");
  for (int i = 0; i < kImagePorts; ++i) EXPECT_TRUE(the_stage().Queued(i).empty()) << i;
  EXPECT_FALSE(the_stage().AnyRunning());
  EXPECT_EQ(the_stage().Filter().add, 0);
  EXPECT_EQ(the_stage().Filter().sub, 0);
}

// With Effect on, one number gives FADE with its time truncated (250.9 gives 250). A mask name
// gives MASK even when no such file exists, "FADE" as the third argument turns that into
// MASK_SOFT, and an empty mask name stays FADE.
TEST_F(ApiTest, TransSetChoosesItsType) {
  stagetest::set_config("Effect", 1);
  struct Case {
    const char* call;
    int32_t type;
    int32_t duration;
  };
  const Case cases[] = {
      {"TransSet(500);", ImageView::FADE, 500},
      {"TransSet(250.9);", ImageView::FADE, 250},
      {"TransSet(500, \"nothere\");", ImageView::MASK, 500},
      {"TransSet(500, \"nothere\", \"FADE\");", ImageView::MASK_SOFT, 500},
      {"TransSet(500, \"nothere\", \"other\");", ImageView::MASK, 500},
      {"TransSet(500, \"\", \"fade\");", ImageView::FADE, 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    Run(c.call);
    EXPECT_EQ(screen_view().type, c.type);
    EXPECT_EQ(screen_view().duration, c.duration);
  }
  // With Effect off, the same call leaves a duration of 0.
  stagetest::set_config("Effect", 0);
  Run("TransSet(500);");
  EXPECT_EQ(screen_view().duration, 0);
}

TEST_F(ApiTest, ScriptNameAndPageStartEmpty) {
  EXPECT_EQ(RunString("return ScriptName();"), "");
  EXPECT_EQ(RunInt("return ScriptPage();"), 0);
}

}  // namespace

namespace {

using apitest::ApiTest;

TEST_F(ApiTest, DataGivesRowsOfFieldsAndIniKeyValuePairs) {
  std::filesystem::create_directories("loose/system");
  // Fields split on runs of spaces and tabs with the CR dropped, and empty, blank and ';' lines
  // are skipped, which gives "3:a,b,c,1:d,".
  test::write_file("loose/system/rows.txt", "a  b\tc\r\n\n;x y\nd\n   \n");
  // Two keys come out. "key = value " trims to key, which the later key=2 overwrites, and flag has
  // an empty value; "=x" and the ';' line add nothing. An untrimmed key would make the count 3.
  test::write_file("loose/system/keys.txt", "key = value \n=x\n;k=v\nflag\nkey=2\n");
  EXPECT_EQ(RunString("local s = \"\"; foreach (r in data(\"rows\")) { s += r.len() + \":\"; "
                      "foreach (f in r) { s += f + \",\"; } }\nreturn s;"),
            "3:a,b,c,1:d,");
  EXPECT_EQ(RunString("local t = ini(\"keys\"); local n = 0; foreach (k, v in t) { ++n; }\n"
                      "return n + \":\" + t.key + \":\" + t.flag + \";\";"),
            "2:2:;");
  // Missing files give empty containers and leave the log empty.
  EXPECT_EQ(RunInt("return data(\"nothere\").len() + ini(\"nothere\").len();"), 0);
  EXPECT_TRUE(log().empty());
}

TEST_F(ApiTest, EnumFilesListsNewestFirstWithoutDotFiles) {
  std::filesystem::create_directories("save/sub.sav");
  using Time = std::filesystem::file_time_type;
  const Time now = Time::clock::now();
  // Ten seconds apart, in the clock's own ticks.
  const Time::duration step(Time::duration::period::den * 10 / Time::duration::period::num);
  // Index i is dated now plus i steps, so note.txt is newest and old.sav oldest; the dot file
  // never appears, though it is newer than both .sav files.
  const char* names[] = {"old.sav", "new.sav", ".hidden.sav", "note.txt"};
  for (int i = 0; i < 4; ++i) {
    test::write_file(std::string("save/") + names[i], "x");
    std::filesystem::last_write_time(std::string("save/") + names[i], now + step * i);
  }
  const char* join = "local s = \"\"; foreach (n in a) { s += n + \",\"; }\nreturn s;";
  EXPECT_EQ(RunString(std::string("local a = EnumFiles(\"save\", \"*.sav\");\n") + join), "new.sav,old.sav,");
  EXPECT_EQ(RunString(std::string("local a = EnumFiles(\"save\");\n") + join), "note.txt,new.sav,old.sav,");
  EXPECT_EQ(RunString(std::string("local a = EnumFiles(\"nothere\", \"*\");\n") + join), "");
}

}  // namespace

namespace {

using apitest::ApiTest;

TEST_F(ApiTest, SleepReturnsNothing) {
  // A negative time does not sleep forever.
  EXPECT_EQ(RunString("return typeof Sleep(1);"), "null");
  EXPECT_EQ(RunString("return typeof Sleep(-1);"), "null");
}

}  // namespace
