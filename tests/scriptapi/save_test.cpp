// Save data from the scripts' side: values and the engine's state block in
// files the scripts open with the io library, short writes, damaged counts,
// the save folder and the dialog.
#include <sys/stat.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "foundation/file_system.h"
#include "foundation/memory_stream.h"
#include "shell/game_script.h"
#include "shell/interaction.h"
#include "shell/save_block.h"
#include "shell/save_folder.h"
#include "stage/stage_module.h"
#include "stage/stage_record.h"
#include "storyscript/script_commands.h"
#include "tests/scriptapi/api_fixture.h"
#include "tests/sqbind/engine_paths.h"
#include "tests/support/bytes.h"
#include "tests/support/temp_dir.h"

namespace {

using apitest::ApiTest;

// A text form of a value that two equal values share (table keys sorted).
const char* const kDump = R"(
function dump(v) {
  switch (typeof v) {
    case "table": {
      local keys = [];
      foreach (k, x in v) keys.append(k);
      keys.sort();
      local s = "{";
      foreach (k in keys) s += k + "=" + dump(v[k]) + ",";
      return s + "}";
    }
    case "array": {
      local s = "[";
      foreach (x in v) s += dump(x) + ",";
      return s + "]";
    }
    case "null": return "null";
    default: return typeof v + ":" + v;
  }
}
)";

// Stands in for the sound record: one number behind a marker.
int32_t sound_state = 0;

void save_sound_number(stream_out& out) {
  const std::string bytes = "SND " + test::le32(uint32_t(sound_state));
  out.write(bytes.data(), 8);
}

std::function<void()> read_sound_number(stream_in& in) {
  char bytes[8] = {};
  if (in.read(bytes, 8) != 8 || std::string(bytes, 4) != "SND ") throw std::runtime_error("bad sound record");
  return [v = int32_t(load_le32(bytes + 4))] { sound_state = v; };
}

class SaveTest : public ApiTest {
protected:
  std::vector<Module> Units() const override {
    std::vector<Module> units = ApiTest::Units();
    units.push_back(kScriptCommandsUnit);
    return units;
  }
  void SetUp() override {
    ApiTest::SetUp();
    storytest::reset_test_commands();
    clear_save_records();
    register_save_record({"sound", save_sound_number, read_sound_number});
    register_save_record({"stage", save_stage, read_stage});
    Run(kDump);
  }
  void TearDown() override {
    clear_save_records();
    ApiTest::TearDown();
  }
  // A restore began: the interrupt flag ends every waiting loop.
  static bool Restoring() { return in_restore(); }
};

TEST_F(SaveTest, ValuesComeBackWithTheirContentInTheOrderTheyWereSaved) {
  Run(R"(
    ::long <- "";
    for (local i = 0; i < 300; ++i) long += (i % 10).tostring();
    ::value <- { i = -7, f = 2.5, yes = true, no = false, s = "text", empty = "",
                 a = [1, [2, "x", [3.0]], {}], t = { inner = { z = 1 }, list = [] } };
    local f = file("values.sav", "wb+");
    Save(f, value);
    Save(f, long);
    Save(f, [Timer(), print, null, 5]);
    f.seek(0);
    ::back <- [Load(f), Load(f), Load(f), Load(f)];
  )");
  EXPECT_EQ(last_error, "");
  EXPECT_EQ(RunString("return dump(back[0]);"), RunString("return dump(value);"));
  EXPECT_EQ(RunString("return dump(back[0]);"),
            "{a=[integer:1,[integer:2,string:x,[float:3,],],{},],empty=string:,f=float:2.5,i=integer:-7,"
            "no=bool:false,s=string:text,t={inner={z=integer:1,},list=[],},yes=bool:true,}");
  // Strings keep at most 255 bytes.
  EXPECT_EQ(RunString("return back[1];"), RunString("return long.slice(0, 255);"));
  // Instances and natives have no saved form: they come back null in place.
  EXPECT_EQ(RunString("return dump(back[2]);"), "[null,null,null,integer:5,]");
  // Past the last value: null, and nothing is wrong with the file.
  EXPECT_EQ(RunString("return dump(back[3]);"), "null");
  EXPECT_TRUE(log().empty());
}

TEST_F(SaveTest, AClosureComesBackCallable) {
  Run(R"(
    local f = file("closure.sav", "wb+");
    Save(f, function(a, b) { return a * 10 + b + ::offset; });
    Save(f, { step = function(n) { return n + 1; } });
    f.seek(0);
    ::g <- Load(f);
    ::h <- Load(f);
    ::offset <- 100;
  )");
  EXPECT_EQ(RunInt("return g(4, 2);"), 142);
  EXPECT_EQ(RunInt("return h.step(41);"), 42);
}

TEST_F(SaveTest, FileFunctionsTakeOnlyFilesAndTheirExactArguments) {
  struct Case {
    const char* code;
    const char* error;
  };
  const Case cases[] = {
      {"Save(Timer(), 1);", "not a file"},
      {"Load(Timer());", "not a file"},
      {"SaveState(Timer());", "not a file"},
      {"LoadState(Timer());", "not a file"},
      {"Save({}, 1);", "parameter 1 has an invalid type 'table' ; expected: 'instance'"},
      {"Save(file(\"a.sav\", \"wb\"));", "wrong number of parameters"},
      {"Load(file(\"a.sav\", \"wb\"), 1);", "wrong number of parameters"},
      {"SavePath(1);", "parameter 1 has an invalid type 'integer' ; expected: 'string'"},
      {"SaveDialog(\"title\");", "wrong number of parameters"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    last_error.clear();
    Run(c.code);
    EXPECT_EQ(last_error, c.error);
  }
}

// Raw files whose counts promise more than they hold: each loads as null
// with one log line, in bounded memory, and the script goes on.
TEST_F(SaveTest, DamagedCountsLoadAsNull) {
  const std::string array = test::le32(0x08000040), table = test::le32(0x0A000020);
  const std::string one = test::le32(0x05000002) + test::le32(0) + test::le32(0x05000002) + test::le32(9);
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"negative array count", array + test::le32(0xFFFFFFFF) + one},
      {"negative table count", table + test::le32(0x80000000) + one},
      {"array count beyond the bytes left", array + test::le32(1000) + one},
      {"table count beyond the bytes left", table + test::le32(0x7FFFFFFF) + one},
      {"inner count beyond what the outer leaves", array + test::le32(1) + test::le32(0x05000002) + test::le32(0) +
                                                       array + test::le32(3) + one},
      {"cut inside an entry", array + test::le32(2) + one + test::le32(0x05000002) + test::le32(1) + test::le32(0x05000002)},
      {"cut inside a string", test::le32(0x08000010) + "\xFF" + "abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::write_file("damaged.sav", c.bytes);
    std::remove("ERROR.txt");
    EXPECT_EQ(RunString("local f = file(\"damaged.sav\", \"rb\"); return dump(Load(f)) + \" then \" + \"ran on\";"),
              "null then ran on");
    EXPECT_EQ(log(), std::vector<std::string>{"Load: セーブデータが壊れている"});
  }
  // The same container whole loads.
  test::write_file("whole.sav", array + test::le32(1) + one);
  EXPECT_EQ(RunString("return dump(Load(file(\"whole.sav\", \"rb\")));"), "[integer:9,]");
}

// A file opened for reading and a full device both take nothing, or take it
// only into the C library's buffer: either way the save reports false.
TEST_F(SaveTest, WritesThatDoNotReachTheFileReportFalse) {
  test::write_file("readonly.sav", "");
  ASSERT_EQ(access("/dev/full", W_OK), 0) << "the test needs /dev/full";
  struct Case {
    const char* path;
    const char* mode;
    bool written;
  };
  const Case cases[] = {
      {"fine.sav", "wb", true},
      {"readonly.sav", "rb", false},
      {"/dev/full", "wb", false},
  };
  std::remove("ERROR.txt");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Run(std::string("::f <- file(\"") + c.path + "\", \"" + c.mode + "\");");
    EXPECT_EQ(RunInt("return Save(f, { a = [1, 2], s = \"small\" }) ? 1 : 0;"), c.written ? 1 : 0);
    EXPECT_EQ(RunInt("return SaveState(f) ? 1 : 0;"), c.written ? 1 : 0);
    Run("::f <- null;");
  }
  // A short write names the file it went to.
  const std::vector<std::string> lines = log();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "FIO error: /dev/full"), lines.end());
  EXPECT_EQ(std::find(lines.begin(), lines.end(), "FIO error: "), lines.end());
  // Both values reached the good file whole.
  EXPECT_EQ(RunString("local f = file(\"fine.sav\", \"rb\"); Load(f); return typeof LoadState(f);"), "bool");
  EXPECT_EQ(RunInt("local f = file(\"fine.sav\", \"rb\"); Load(f); return LoadState(f) ? 1 : 0;"), 1);
}

TEST_F(SaveTest, SaveStateThenLoadStateRestoresCellsScriptsSoundAndStage) {
  WriteScript("a", ".rec a1\n.rec a2\n.rec a3");
  WriteScript("b", ".rec b1");
  GameScriptI& host = game_script();
  host.Jump("a");
  while (storytest::records().size() < 2) host.Step();  // a1 and a2 have run
  for (uint32_t i = 0; i < GameScriptI::kCells; ++i) host.SetVariable(i, int32_t(i) * 3);
  sound_state = 77;
  Run("AssignImage(\"Bsky\"); AssignFilter(0x102030, 0x010101);");
  Run(R"(
    local f = file("state.sav", "wb");
    Save(f, "before");
    ::saved <- SaveState(f);
    Save(f, "after");
  )");
  ASSERT_EQ(RunInt("return saved ? 1 : 0;"), 1);

  for (uint32_t i = 0; i < GameScriptI::kCells; ++i) host.SetVariable(i, -1);
  sound_state = 0;
  Run("ClearImage();");
  host.Jump("b");
  ASSERT_EQ(RunString(R"(
    local f = file("state.sav", "rb");
    local first = Load(f);
    local ok = LoadState(f);
    return first + " " + (ok ? "true" : "false") + " " + Load(f);
  )"), "before true after");
  EXPECT_TRUE(Restoring());
  for (uint32_t i = 0; i < 2000; ++i) ASSERT_EQ(host.GetVariable(i), -1) << "global cell " << i;
  for (uint32_t i = 2000; i < 4000; ++i) ASSERT_EQ(host.GetVariable(i), int32_t(i) * 3) << "local cell " << i;
  EXPECT_EQ(sound_state, 77);
  EXPECT_EQ(the_stage().Slot(1).name, "Bsky");
  EXPECT_EQ(the_stage().Filter().add, 0x102030);
  // The script runs on from the statement it was in when saved.
  storytest::records().clear();
  while (!host.instances.empty()) host.Step();
  std::string words;
  for (const auto& record : storytest::records()) words += record.words().at(0) + ",";
  EXPECT_EQ(words, "a2,a3,");
}

TEST_F(SaveTest, LoadStateOfOtherDataFailsAndKeepsTheCells) {
  GameScriptI& host = game_script();
  host.SetVariable(2000, 5);
  test::write_file("other.sav", "this is no save data at all");
  EXPECT_EQ(RunInt("return LoadState(file(\"other.sav\", \"rb\")) ? 1 : 0;"), 0);
  EXPECT_EQ(host.GetVariable(2000), 5);
  EXPECT_FALSE(Restoring());
  EXPECT_EQ(log(), std::vector<std::string>{"無効なセーブデータ"});
}

TEST_F(SaveTest, SavePathJoinsBareNamesToTheSaveFolder) {
  const std::string folder = save_path("");
  ASSERT_EQ(folder.back(), '\\');
  EXPECT_EQ(RunString("return SavePath(\"1.sav\");"), folder + "1.sav");
  // A name with a folder part stays as it is (the script's "\\" is one backslash).
  const std::pair<const char*, const char*> kept[] = {
      {"data\\\\1.sav", "data\\1.sav"}, {"data/1.sav", "data/1.sav"}, {"/tmp/1.sav", "/tmp/1.sav"}};
  for (const auto& [literal, name] : kept)
    EXPECT_EQ(RunString(std::string("return SavePath(\"") + literal + "\");"), name) << name;
  // The io library, given the engine's path converter, writes the file into the folder.
  test::EnginePaths paths;
  Run("local f = file(SavePath(\"probe_1.sav\"), \"wb\"); Save(f, 1);");
  const std::string on_disk = system_path(folder + "probe_1.sav");
  EXPECT_TRUE(std::filesystem::is_regular_file(on_disk)) << on_disk;
  std::filesystem::remove(on_disk);
}

// Only the fake helper exists; it prints its answer and exits with its code.
TEST_F(SaveTest, SaveDialogGivesTheChosenPathOrNothing) {
  test::TempDir bin;
  const std::string old_path = getenv("PATH") ? getenv("PATH") : "";
  const char* old_display = getenv("DISPLAY");
  const std::string saved_display = old_display ? old_display : "";
  setenv("PATH", bin.path().c_str(), 1);
  setenv("DISPLAY", ":77", 1);
  auto fake = [&](const std::string& output, int code) {
    test::write_file(bin.file("zenity"), "#!/bin/sh\nprintf '%s\\n' '" + output + "'\nexit " + std::to_string(code) + "\n");
    chmod(bin.file("zenity").c_str(), 0755);
  };
  fake("/home/p/slot1", 0);
  EXPECT_EQ(RunString("return SaveDialog(\"Save\", \"slot1.sav\");"), "\\home\\p\\slot1.sav");
  fake("", 1);
  EXPECT_EQ(RunString("return SaveDialog(\"Load\", \"\");"), "");
  setenv("PATH", old_path.c_str(), 1);
  old_display ? setenv("DISPLAY", saved_display.c_str(), 1) : unsetenv("DISPLAY");
}

}  // namespace
