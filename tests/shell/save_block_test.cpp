// The save block: cells, running scripts, records in order, a full disk.
#include "shell/save_block.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "foundation/memory_stream.h"
#include "platform/sound.h"
#include "platform/testing/test_sound_output.h"
#include "shell/game_script.h"
#include "shell/game_window.h"
#include "shell/interaction.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/bytes.h"
#include "tests/support/fake_host.h"
#include "tests/support/log_lines.h"

namespace {

// Two stand-ins for the registered records: each writes a marker and its
// state, and reads them back.
int32_t sound_state = 0, stage_state = 0;

void save_number(stream_out& out, const char* marker, int32_t value) {
  out.write(marker, 4);
  std::string v = test::le32(static_cast<uint32_t>(value));
  out.write(v.data(), 4);
}
int32_t load_number(stream_in& in, const char* marker) {
  char bytes[8] = {};
  in.read(bytes, 8);
  if (std::string(bytes, 4) != marker) throw std::runtime_error("bad record");
  return static_cast<int32_t>(load_le32(bytes + 4));
}

// A stream that takes only the first limit bytes and reports the rest short.
class FullDisk : public buffer_io {
public:
  explicit FullDisk(int32_t limit) : limit_(limit) {}
  int32_t write(const void* src, int32_t count) override {
    int32_t room = std::max(0, std::min(count, limit_ - size()));
    return buffer_io::write(src, room);
  }

private:
  int32_t limit_;
};

// The block over the shell's script host, its interaction and its
// window on the test back end.
class SaveBlock : public test::ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    set_sound_output(&sound);  // the window opens the sound device
    CreateWindow();
    storytest::reset_test_commands();
    clear_save_records();
    register_save_record({"sound", [](stream_out& o) { save_number(o, "SND ", sound_state); },
                          [](stream_in& i) -> std::function<void()> {
                            return [v = load_number(i, "SND ")] { sound_state = v; };
                          }});
    register_save_record({"stage", [](stream_out& o) { save_number(o, "STG ", stage_state); },
                          [](stream_in& i) -> std::function<void()> {
                            return [v = load_number(i, "STG ")] { stage_state = v; };
                          }});
    WriteScript("a", ".rec a1\n.call b\n.rec a2");
    WriteScript("b", ".rec b1");
    presented_before = Presented();
  }
  void TearDown() override {
    clear_save_records();
    ShellTest::TearDown();
    set_sound_output(nullptr);
  }
  void Fill(int32_t base) {
    for (uint32_t i = 0; i < GameScriptI::kCells; ++i) script().SetVariable(i, base + static_cast<int32_t>(i));
    sound_state = base + 1;
    stage_state = base + 2;
    screen_image().Data()[0] = 9;
  }
  int Presented() { return system.windows[main_window().handle].presented; }
  // A restore began: the interrupt flag ends every waiting loop.
  static bool Restoring() { return in_restore(); }
  // Frames presented since the set-up (a loaded state shows a cleared screen).
  int Screens() { return Presented() - presented_before; }

  static GameScriptI& script() { return game_script(); }
  int presented_before = 0;
  TestSoundOutput sound;
};

}  // namespace

TEST_F(SaveBlock, ARoundTripRestoresLocalCellsScriptsAndRecordsAndStopsAfterTheLast) {
  script().Jump("a");
  script().Step();
  Fill(100);
  buffer_io io;
  std::string prefix = "game";
  io.write(prefix.data(), 4);
  ASSERT_TRUE(save_state(io));
  int32_t end = io.tell();
  std::string after = "tail";
  io.write(after.data(), 4);
  // Layout: tag, 8000 bytes of cells, tag, scripts, then a tag per record.
  const std::string bytes(io.bytes().begin(), io.bytes().end());
  EXPECT_EQ(bytes.substr(4, 4), "TAVI");
  EXPECT_EQ(bytes.substr(8, 4), test::le32(2100));
  EXPECT_EQ(bytes.substr(8 + 7996, 4), test::le32(4099));
  EXPECT_EQ(bytes.substr(8 + 8000, 4), "TAVI");
  EXPECT_EQ(bytes.substr(end - 24, 12), "TAVISND " + test::le32(101));

  Fill(-5000);
  script().Jump("b");
  io.seek(4);
  ASSERT_TRUE(load_state(io));
  EXPECT_EQ(io.tell(), end);
  EXPECT_TRUE(Restoring());
  EXPECT_EQ(Screens(), 1);
  EXPECT_EQ(screen_image().Data()[0], 0);
  for (uint32_t i = 0; i < 2000; ++i) EXPECT_EQ(script().GetVariable(i), -5000 + int32_t(i)) << "global cell " << i;
  for (uint32_t i = 2000; i < 4000; ++i) ASSERT_EQ(script().GetVariable(i), 100 + int32_t(i)) << "local cell " << i;
  EXPECT_EQ(sound_state, 101);
  EXPECT_EQ(stage_state, 102);
  ASSERT_EQ(script().instances.size(), 1u);
  EXPECT_EQ(script().instances[0]->name, "a");
}

TEST_F(SaveBlock, AWrongFirstTagFailsLogsAndChangesNothing) {
  Fill(7);
  buffer_io io;
  ASSERT_TRUE(save_state(io));
  Fill(9);
  io.seek(1);
  EXPECT_FALSE(load_state(io));
  EXPECT_EQ(script().GetVariable(2000), 2009);
  EXPECT_FALSE(Restoring());
  EXPECT_EQ(Screens(), 0);
  EXPECT_EQ(test::logged_messages(), std::vector<std::string>{"無効なセーブデータ"});
}

// Damage in any section, the last one included, leaves the cells, the
// running scripts and every record as they were, and raises no interrupt.
TEST_F(SaveBlock, ADamagedSectionAnywhereChangesNothing) {
  script().Jump("a");
  script().Step();
  Fill(100);
  buffer_io io;
  ASSERT_TRUE(save_state(io));
  const std::string good(io.bytes().begin(), io.bytes().end());
  const size_t scripts = 8008, sound = good.size() - 24, stage = good.size() - 12;
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"second tag", good.substr(0, scripts) + "XXXX" + good.substr(scripts + 4)},
      {"script count", good.substr(0, scripts + 4) + test::le32(1000) + good.substr(scripts + 8)},
      {"sound marker", good.substr(0, sound + 4) + "BAD " + good.substr(sound + 8)},
      {"stage cut short", good.substr(0, stage + 6)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    script().Jump("b");
    Fill(-9);
    memory_in in(reinterpret_cast<const uint8_t*>(c.bytes.data()), static_cast<int32_t>(c.bytes.size()));
    EXPECT_FALSE(load_state(in));
    EXPECT_EQ(script().GetVariable(2000), 2000 - 9);
    EXPECT_EQ(script().GetVariable(3999), 3999 - 9);
    EXPECT_EQ(sound_state, -8);
    EXPECT_EQ(stage_state, -7);
    ASSERT_EQ(script().instances.size(), 1u);
    EXPECT_EQ(script().instances[0]->name, "b");
    EXPECT_FALSE(Restoring());
    EXPECT_EQ(Screens(), 0);
  }
  // The running script still runs.
  EXPECT_TRUE(script().Step() || script().instances.empty());
}

// Positions a save cannot hold: inside an instruction, past the end, a
// return address that no subroutine call left. The machine would run the
// code from there (or finish the story at once), so such a block is damaged.
// Every other single-bit flip of the tags and the scripts either fails the
// same way, with one log line and nothing changed, or loads a story that
// runs on to its end.
TEST_F(SaveBlock, DamagedScriptPositionsFailWithOneLineAndChangeNothing) {
  // c calls d, which saves inside a subroutine: two instances, one return
  // address.
  WriteScript("c", ".rec c1\n.call d\n.rec c2");
  WriteScript("d", ".gosub s\n.rec d2\n.sub s\n.hook\n.end");
  buffer_io io;
  storytest::hook().execute = [&](ScriptCommand::Instance&, ScriptCommand::Param&) {
    if (io.size() == 0) save_state(io);
  };
  script().Jump("c");
  for (int i = 0; i < 20 && io.size() == 0; ++i) script().Step();
  ASSERT_GT(io.size(), 0);
  storytest::hook().execute = nullptr;
  const std::string good(io.bytes().begin(), io.bytes().end());
  // After the second tag: count 2, "c" with pc 8 (past its call), "d" with
  // the hook's position and the return address 1.
  const size_t c_pc = 8008 + 4 + 2, d_pc = c_pc + 8 + 2, d_return = d_pc + 8, records = d_return + 4;
  ASSERT_EQ(good.substr(c_pc - 2, 2), "\1c");
  ASSERT_EQ(good.substr(c_pc, 4), test::le32(8));
  ASSERT_EQ(good.substr(d_return - 4, 8), test::le32(1) + test::le32(1));
  ASSERT_EQ(good.substr(records, 4), "TAVI");
  const uint32_t hook_at = load_le32(reinterpret_cast<const uint8_t*>(good.data()) + d_pc);
  const auto with = [&](size_t at, uint32_t value) { return good.substr(0, at) + test::le32(value) + good.substr(at + 4); };

  // Fails, changing nothing, with one line; false when it loads instead.
  const auto refused = [&](const std::string& bytes) {
    script().Jump("b");
    Fill(-9);
    std::filesystem::remove("ERROR.txt");
    const int screens = Screens();
    memory_in in(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
    if (load_state(in)) return false;
    EXPECT_EQ(script().GetVariable(2000), 2000 - 9);
    EXPECT_EQ(sound_state, -8);
    EXPECT_EQ(stage_state, -7);
    EXPECT_EQ(script().instances.size(), 1u);
    EXPECT_EQ(script().instances[0]->name, "b");
    EXPECT_FALSE(Restoring());
    EXPECT_EQ(Screens(), screens);
    EXPECT_EQ(test::logged_messages().size(), 1u);
    return true;
  };
  const struct {
    const char* what;
    std::string bytes;
    std::string script;  // named by the line
  } cases[] = {
      {"lower pc inside its call", with(c_pc, 6), "c"},
      {"lower pc past the end", with(c_pc, 0x10008), "c"},
      {"top pc inside its command", with(d_pc, hook_at + 1), "d"},
      {"top pc past its command", with(d_pc, hook_at + 2), "d"},
      {"top pc past the end", with(d_pc, 0x100), "d"},
      {"return address inside a command", with(d_return, 2), "d"},
      {"return address past the end", with(d_return, 0x80000001), "d"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(refused(c.bytes));
    EXPECT_EQ(test::logged_messages(),
              std::vector<std::string>{c.script +
                                       ": セーブデータが壊れている: its saved place no longer fits the script as it is now "
                                       "(the script changed since the save, or the save is damaged)"});
  }

  size_t loaded = 0;
  std::vector<size_t> bytes_to_flip = {0, 1, 2, 3};
  for (size_t at = 8004; at < records; ++at) bytes_to_flip.push_back(at);
  for (size_t at : bytes_to_flip)
    for (int bit = 0; bit < 8; ++bit) {
      SCOPED_TRACE(testing::Message() << "byte " << at << " bit " << bit);
      std::string bytes = good;
      bytes[at] = static_cast<char>(bytes[at] ^ (1 << bit));
      if (refused(bytes)) continue;
      ++loaded;
      end_restore();
      int steps = 0;
      EXPECT_NO_THROW(while (!script().instances.empty() && ++steps < 100) script().Step());
      EXPECT_TRUE(script().instances.empty()) << "the loaded story does not end";
    }
  std::printf("%zu of %zu flips load\n", loaded, bytes_to_flip.size() * 8);
}

TEST_F(SaveBlock, AStreamEndingInsideARecordFails) {
  buffer_io io;
  ASSERT_TRUE(save_state(io));
  for (int32_t cut : {2, 4000, 8010, static_cast<int32_t>(io.size()) - 6}) {
    memory_in in(io.bytes().data(), cut);
    EXPECT_FALSE(load_state(in)) << cut;
  }
}

TEST_F(SaveBlock, AShortWriteAnywhereGivesFalse) {
  buffer_io whole;
  ASSERT_TRUE(save_state(whole));
  for (int32_t limit : {0, 3, 4000, 8010, whole.size() - 1}) {
    FullDisk disk(limit);
    EXPECT_FALSE(save_state(disk)) << limit;
  }
  FullDisk roomy(whole.size());
  EXPECT_TRUE(save_state(roomy));
}
