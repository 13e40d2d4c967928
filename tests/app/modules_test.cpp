// The start-up table: every unit reached, in order, and its state gone after.
#include "app/modules.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "audio/sound_channels.h"
#include "audio/sound_port.h"
#include "foundation/memory_stream.h"
#include "graphics/blend_tables.h"
#include "graphics/blit.h"
#include "pack/pack_storage.h"
#include "platform/sound.h"
#include "platform/sound_mixer.h"
#include "platform/window.h"
#include "platform/window_system.h"
#include "scriptapi/system_api.h"
#include "graphics/image.h"
#include "shell/game_script.h"
#include "shell/game_window.h"
#include "shell/interaction.h"
#include "shell/save_block.h"
#include "shell/save_folder.h"
#include "shell/shell_unit.h"
#include "shell/static_data.h"
#include "sqbind/squat.h"
#include "stage/stage_module.h"
#include "view/transition_images.h"
#include "storyscript/command.h"
#include "audio/audio_module.h"
#include "view/view_module.h"
#include "storyscript/script_commands.h"
#include "tests/support/log_lines.h"
#include "tests/support/temp_dir.h"
#include "tests/support/units.h"

namespace {
// One command of each unit that registers any.
const char* const kUnitCommands[] = {"img2", "filter", "system", "def", "var", "movie", "reset", "quit",
                                     "bgm", "env", "se", "voice", "sound", ".", "fade", "wipe", "page",
                                     "wait", "shake", "flash", "call", "load"};
}  // namespace

TEST(ProgramModules, StartUpReachesEveryUnitAndTheBlendTablesAreReady) {
  std::span<const Module> table = program_modules();
  ASSERT_FALSE(table.empty());
  {
    ModuleScope scope(table);
    for (const char* name : kUnitCommands) EXPECT_NE(find_command(name), nullptr) << name;
    // An opaque source covers the destination whatever its alpha.
    EXPECT_EQ(blend_weight_table[255 * 256 + 0], 255);
    EXPECT_EQ(blend_alpha_table[255 * 256 + 0], 255);
    pack_in in;
    EXPECT_FALSE(open_resource(in, "script", "missing", {"txt"}));
  }
  // Each unit's exit takes its commands out of the registry, so a second
  // start-up registers them afresh without a complaint.
  for (const char* name : kUnitCommands) EXPECT_EQ(command_table().count(command_hash(name)), 0u) << name;
  {
    ModuleScope again(table);
    EXPECT_NE(find_command("movie"), nullptr);
  }
  for (const std::string& line : test::logged_messages()) EXPECT_EQ(line.find("定義済みコマンド"), std::string::npos) << line;
}

TEST(ProgramModules, UnitStateIsThereOnlyWhileItsUnitRuns) {
  test::TempDir dir;
  const struct {
    const char* accessor;
    void (*touch)();
  } cases[] = {{"main_window", [] { main_window(); }},
               {"game_script", [] { game_script(); }},
               {"resource_store", [] { resource_store(); }},
               {"screen_image", [] { screen_image(); }},
               {"snapshot_image", [] { snapshot_image(); }},
               {"screen_view", [] { screen_view(); }},
               {"the_stage", [] { the_stage(); }},
               {"from_image", [] { from_image(); }},
               {"mask_image", [] { mask_image(); }},
               {"sound_states", [] { sound_states(); }},
               {"post_message", [] { post_message(Message{}); }},
               {"close_pending", [] { close_pending(); }},
               {"sound_mixer", [] { sound_mixer(); }},
               {"live_ports", [] { live_ports(); }},
               {"in_restore", [] { in_restore(); }},
               {"get_input_code", [] { get_input_code(); }},
               {"skip_switched", [] { skip_switched(); }},
               {"get_mouse_x", [] { get_mouse_x(); }},
               {"read_marks", [] { read_marks(); }},
               {"nowhere_to_save", [] { nowhere_to_save(); }},
               {"current_script_name", [] { current_script_name(); }},
               {"current_script_page", [] { current_script_page(); }}};
  for (const auto& c : cases) {
    try {
      c.touch();
      ADD_FAILURE() << c.accessor << " answered before start-up";
    } catch (const std::logic_error& e) {
      EXPECT_EQ(std::string(e.what()),
                std::string("logical error: ") + c.accessor + "() used before its unit's init or after its exit");
    }
  }
  {
    ModuleScope scope(program_modules());
    for (const auto& c : cases) EXPECT_NO_THROW(c.touch()) << c.accessor;
    // The screen images are made cleared by the unit, not by a first use.
    EXPECT_EQ(screen_image().Width(), 1280);
    EXPECT_EQ(snapshot_image().Height(), 720);
    EXPECT_EQ(screen_image().Data()[0], 0);
    begin_restore();
    switch_skip();
    set_mouse_position(5, 0);
    the_stage().Slot(2).name = "actor";
    the_stage().ListNext(2);
    the_stage().CommitOrder();
    the_stage().ListNext(3);
    the_stage().Queue(2, Action{});
    the_stage().SetFilter(1, 2);
    fill_image(mask_image(), 0xFF010203);
    sound_states()[0].name = "music";
    mute_system_sound();
    post_message(Message{0, WM_PAINT, 0, 0});
    sound_mixer().Add(1, 22050, 4);
    is_readed("start", 3);
  }
  for (const auto& c : cases) EXPECT_THROW(c.touch(), std::logic_error) << c.accessor;
  // A second run starts from nothing the first left.
  ModuleScope again(program_modules());
  EXPECT_FALSE(in_restore());
  EXPECT_FALSE(skip_switched());
  EXPECT_EQ(get_mouse_x(), 0);
  EXPECT_TRUE(read_marks().empty());
  EXPECT_EQ(the_stage().Slot(2).name, "");
  EXPECT_EQ(the_stage().Slot(2).folder, "image/actor");
  EXPECT_TRUE(the_stage().Order().empty());
  EXPECT_TRUE(the_stage().PendingOrder().empty());
  EXPECT_TRUE(the_stage().Queued(2).empty());
  Action move;  // the fresh runner moves its own slot
  move.mx = 5;
  the_stage().Queue(2, move);
  the_stage().FinishActions();
  EXPECT_EQ(the_stage().Slot(2).base_x, 5);
  EXPECT_EQ(the_stage().Filter().add, 0);
  EXPECT_EQ(mask_image().Data()[0], 0);
  EXPECT_EQ(sound_states()[0].name, "");
  EXPECT_FALSE(system_sound_muted());
  Message left;
  EXPECT_FALSE(peek_message(left));
  EXPECT_EQ(sound_mixer().VoiceCount(), 0u);
}

namespace {
std::vector<std::string> trace;
}

TEST(ProgramModules, UnitsStartInTheTablesOrderAndEndInReverse) {
  trace.clear();
  {
    ModuleScope scope(program_modules(), [](const char* name, bool starting) {
      trace.push_back((starting ? "+" : "-") + std::string(name));
    });
  }
  const std::vector<std::string> order = {
      "window base",
      "sound unit",   "sound-device buffers", "stage",         "system VM", "Squirrel script API",    "resource store",
      "game shell",   "save records",         "script path converter", "close check", "sound commands",
      "view commands", "call and load commands"};
  std::vector<std::string> expected;
  for (const std::string& name : order) expected.push_back("+" + name);
  for (size_t i = order.size(); i-- > 0;) expected.push_back("-" + order[i]);
  EXPECT_EQ(trace, expected);
}

// The ranks typed beside the units are the table's order: every row is in the
// table once, at its rank's place, so a test that starts units by rank starts
// them as the program does.
TEST(ProgramModules, EveryUnitsRowIsInTheTableAtItsRank) {
  const Module rows[] = {kCloseCheckUnit,  kPathConverterUnit, kResourceStoreUnit, kSaveRecordsUnit,
                         kScriptApiUnit,   kScriptCommandsUnit, kShellUnit,        kSoundCommandsUnit,
                         kSoundDeviceUnit, kSoundUnit,         kStageUnit,         kSystemVmUnit,
                         kViewUnit,        kWindowUnit};
  std::span<const Module> table = program_modules();
  for (size_t i = 0; i < table.size(); ++i) EXPECT_EQ(table[i].rank, static_cast<int>(i) + 1) << table[i].name;
  for (const Module& row : rows) {
    ASSERT_GE(row.rank, 1) << row.name;
    ASSERT_LE(static_cast<size_t>(row.rank), table.size()) << row.name;
    const Module& listed = table[static_cast<size_t>(row.rank - 1)];
    EXPECT_STREQ(listed.name, row.name);
    EXPECT_EQ(listed.init, row.init) << row.name;
    EXPECT_EQ(listed.exit, row.exit) << row.name;
  }
}

TEST(ProgramModules, UnitsNamedInAnyOrderStartByRankAndEndInReverse) {
  trace.clear();
  {
    test::Units units({kShellUnit, kWindowUnit, kSystemVmUnit, kSoundDeviceUnit},
                      [](const char* name, bool starting) { trace.push_back((starting ? "+" : "-") + std::string(name)); });
    EXPECT_NE(system_vm.vm, nullptr);
  }
  EXPECT_EQ(system_vm.vm, nullptr);
  const std::vector<std::string> expected = {"+window base", "+sound-device buffers", "+system VM", "+game shell",
                                             "-game shell",  "-system VM",            "-sound-device buffers",
                                             "-window base"};
  EXPECT_EQ(trace, expected);
  // A row made by hand has no rank, and so no place to start in.
  EXPECT_THROW(test::Units({{"unranked", nullptr, nullptr}}), std::logic_error);
}

// A restart, for a table's case, ends the whole set in reverse before
// starting it by rank again, so no unit outlives one it was started after.
TEST(ProgramModules, ARestartedSetEndsInReverseAndStartsByRankAgain) {
  test::Units units({kSystemVmUnit, kWindowUnit},
                    [](const char* name, bool starting) { trace.push_back((starting ? "+" : "-") + std::string(name)); });
  ASSERT_NE(system_vm.vm, nullptr);
  trace.clear();
  units.Restart();
  EXPECT_NE(system_vm.vm, nullptr);
  EXPECT_EQ(trace, (std::vector<std::string>{"-system VM", "-window base", "+window base", "+system VM"}));
}

TEST(ProgramModules, TheSaveBlockHoldsTheSoundAndTheStageWhileTheUnitsRun) {
  {
    ModuleScope scope(program_modules());

    // A block over the real records: the cells, the (empty) running scripts,
    // then the sound record (four silent channels: an empty name, volume and
    // pan each) and the stage record, each behind its tag.
    game_script().SetVariable(2500, 77);
    buffer_io io;
    ASSERT_TRUE(save_state(io));
    const std::string block(io.bytes().begin(), io.bytes().end());
    std::vector<size_t> tags;
    for (size_t at = block.find("TAVI"); at != std::string::npos; at = block.find("TAVI", at + 4)) tags.push_back(at);
    ASSERT_EQ(tags.size(), 4u);
    EXPECT_EQ(tags[0], 0u);
    EXPECT_EQ(tags[1], 8004u);
    EXPECT_EQ(tags[3] - tags[2], 4u + 4u * 9u);  // the sound record comes first
    EXPECT_EQ(block.substr(tags[2] + 4, 36), std::string(36, '\0'));

    // Loading raises the interrupt flag and leaves a cleared screen.
    game_script().SetVariable(2500, 0);
    screen_image().Data()[0] = 9;
    io.seek(0);
    ASSERT_TRUE(load_state(io));
    EXPECT_EQ(game_script().GetVariable(2500), 77);
    EXPECT_EQ(io.tell(), io.size());
    EXPECT_TRUE(in_restore());
    EXPECT_EQ(screen_image().Data()[0], 0);
  }
  // Without the shell's script host there is no block to write.
  buffer_io after;
  EXPECT_FALSE(save_state(after));
}

// Names from scripts are CP932 with '\\'; the io library opens them as the
// system's UTF-8 paths.
TEST(ProgramModules, ScriptsOpenFilesThroughTheEnginesPathConverter) {
  ModuleScope scope(program_modules());
  const std::string folder = "\xE3\x82\xBB\xE3\x83\xBC\xE3\x83\x96";  // セーブ in UTF-8
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  const std::string code = "local f = file(\"セーブ\\\\note.txt\", \"w\"); f.writen(65, 'c'); f = null;";
  HSQUIRRELVM vm = system_vm.vm;
  const SQInteger top = sq_gettop(vm);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_compilebuffer(vm, code.c_str(), static_cast<SQInteger>(code.size()), "t", SQTrue)));
  sq_pushroottable(vm);
  EXPECT_TRUE(SQ_SUCCEEDED(sq_call(vm, 1, SQFalse, SQTrue)));
  sq_settop(vm, top);
  EXPECT_EQ(test::read_file(folder + "/note.txt"), "A");
}
