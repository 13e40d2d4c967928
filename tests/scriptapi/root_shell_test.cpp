// Root functions over the real game shell: caption, declarations, input
// codes, flags, read marks, the skip and auto switches, resets, quitting and
// nested story scripts, called from Squirrel and from story text.
#include "platform/window.h"
#include "shell/game_script.h"
#include "shell/game_window.h"
#include "shell/interaction.h"
#include "shell/shell_unit.h"
#include "tests/scriptapi/engine_fixture.h"

namespace {

using apitest::EngineApiTest;

bool posted_close() {
  Message message;
  while (peek_message(message)) {
    get_message(message);
    if (message.message == WM_CLOSE) return true;
  }
  return false;
}

// Runs the story from "start" as the program's main loop does: true once the
// game quits, false when no instance is left (the loop would then wait for a
// message that never comes).
bool play_from_start() {
  game_script().Jump("start");
  for (int i = 0; i < 1000 && !game_script().instances.empty(); ++i)
    if (!main_loop_pass()) return true;
  return false;
}

TEST_F(EngineApiTest, TitleSetsTheWindowCaption) {
  Run("title(\"Chapter 1\");");
  EXPECT_EQ(windows.windows[main_window().handle].title, "Chapter 1");
}

// Polling leaves the code; a non-zero argument injects one; the answer is
// always the code before the call.
TEST_F(EngineApiTest, EventReturnsTheOldCodeAndInjectsANewOne) {
  struct Case {
    const char* call;
    int32_t before;
    int32_t result;
    int32_t after;
  };
  const Case cases[] = {
      {"return event();", 7, 7, 7},
      {"return event(0);", 7, 7, 7},
      {"return event(ID_OK);", 0, 0, 0xFF01},
      {"return event(ID_CANCEL);", 0xFF01, 0xFF01, 0xFF03},
      {"return event(5, \"any\");", 3, 3, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    post_input_code(c.before);
    EXPECT_EQ(RunInt(c.call), c.result);
    EXPECT_EQ(get_input_code(), c.after);
  }
}

TEST_F(EngineApiTest, DefDeclaresNamesAndARefusedDeclarationFailsTheCall) {
  Run("def(\"G10\", \"alpha\", \"beta\");");
  GameScriptI& host = game_script();
  uint32_t cell = 0;
  EXPECT_TRUE(host.VarID("alpha", cell));
  EXPECT_EQ(cell, 10u);
  EXPECT_TRUE(host.VarID("beta", cell));
  EXPECT_EQ(cell, 11u);
  Run("def(\"LF3\", \"seen\");");
  EXPECT_TRUE(host.VarID("$seen", cell));
  EXPECT_EQ(cell, 3003u);

  struct Case {
    const char* call;
    const char* logged;
  };
  const Case cases[] = {
      {"def(\"X1\", \"a\");", "アドレス表記が不正"},
      {"def(\"G999\", \"a\", \"b\");", "配置アドレスが範囲外"},
      {"def(\"G20\", \"alpha\");", "「alpha」は定義済みの識別子"},
      {"def(\"G10\", \"gamma\");", "指定アドレスには「alpha」が配置済み"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    last_error.clear();
    EXPECT_EQ(RunString(std::string("try { ") + c.call + " return \"declared\"; } catch (e) { return e; }"),
              c.logged);
    EXPECT_TRUE(Logged(c.logged));
  }
  EXPECT_FALSE(host.Declares("gamma"));
}

TEST_F(EngineApiTest, AccessFlagSetsTheFlagCellsOfTheName) {
  Run("def(\"GF2\", \"met\"); def(\"LF5\", \"met\"); AccessFlag(\"met\"); AccessFlag(\"nobody\");");
  EXPECT_EQ(game_script().GetVariable(1002), 1);
  EXPECT_EQ(game_script().GetVariable(3005), 1);
}

TEST_F(EngineApiTest, IsReadedRecordsThePositionAndReportsTheSecondVisit) {
  EXPECT_EQ(RunString("return IsReaded(\"day1\", 4).tostring();"), "false");
  EXPECT_EQ(RunString("return IsReaded(\"day1\", 4).tostring();"), "true");
  EXPECT_EQ(RunString("return IsReaded(\"DAY1\", 4).tostring();"), "true");
  EXPECT_EQ(RunString("return IsReaded(\"day1\", 5).tostring();"), "false");
  EXPECT_EQ(RunString("return IsReaded(\"day2\", 4).tostring();"), "false");
}

TEST_F(EngineApiTest, SkipAndAutoSwitchesExcludeEachOther) {
  struct Case {
    const char* call;
    bool skip;
    bool automatic;
  };
  const Case cases[] = {
      {"SwitchSkip();", true, false},  {"SwitchAuto();", false, true}, {"SwitchSkip();", true, false},
      {"CancelSkip();", false, false}, {"SwitchAuto();", false, true}, {"CancelAuto();", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    Run(c.call);
    EXPECT_EQ(skip_switched(), c.skip);
    EXPECT_EQ(auto_switched(), c.automatic);
    EXPECT_EQ(RunString("return InSkip().tostring();"), c.skip ? "true" : "false");
    EXPECT_EQ(RunString("return InAuto().tostring();"), c.automatic ? "true" : "false");
  }
  // Ctrl held over the active window skips, and ends both modes.
  Run("SwitchAuto();");
  main_window().active = true;
  windows.keys_down[VK_CONTROL] = true;
  EXPECT_EQ(RunString("return InSkip().tostring();"), "true");
  EXPECT_FALSE(auto_switched());
}

TEST_F(EngineApiTest, WaitPumpsWithTheInputClearedUntilTheQuit) {
  post_input_code(ID_OK);
  begin_restore();
  EXPECT_EQ(RunInt("return wait(0);"), 1);
  EXPECT_EQ(get_input_code(), 0);
  // A wait inside the calls a restore unwinds does not end it.
  EXPECT_EQ(RunString("return InRestore().tostring();"), "true");
  end_restore();
  EXPECT_EQ(RunString("return InRestore().tostring();"), "false");
  post_quit_message(0);
  EXPECT_EQ(RunInt("return wait(-1);"), 0);
  EXPECT_EQ(RunInt("return wait(0);"), 0);
  EXPECT_EQ(RunString("return InRestore().tostring();"), "true");
}

// The window mode follows "Small" and "Screen" of the game's Config only
// when the scripts ask.
TEST_F(EngineApiTest, RestoreScreenAppliesTheConfiguredWindowMode) {
  struct Case {
    const char* config;
    bool small, full_screen, desktop;
  };
  const Case cases[] = {
      {"{Small = 1, Screen = 0}", true, false, false},
      {"{Small = 0, Screen = 1}", false, true, false},
      {"{Small = 0, Screen = 2}", false, true, true},
      {"{Small = 0, Screen = 0}", false, false, false},
  };
  GameWindowI& window = main_window();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config);
    window.SetSmall(!c.small);
    Run(std::string("::Config <- ") + c.config + ";");
    EXPECT_EQ(window.IsSmall(), !c.small) << "changed before the call";
    Run("RestoreScreen();");
    EXPECT_EQ(window.IsSmall(), c.small);
    EXPECT_EQ(window.IsFullScreen(), c.full_screen);
    EXPECT_EQ(window.IsDesktopMode(), c.desktop);
  }
}

TEST_F(EngineApiTest, ScriptResetClearsOnlyTheLocalCells) {
  game_script().SetVariable(5, 11);
  game_script().SetVariable(2000, 22);
  game_script().SetVariable(3999, 33);
  Run("ScriptReset();");
  EXPECT_EQ(game_script().GetVariable(5), 11);
  EXPECT_EQ(game_script().GetVariable(2000), 0);
  EXPECT_EQ(game_script().GetVariable(3999), 0);
}

TEST_F(EngineApiTest, QuitGameAsksTheWindowToCloseAndStartsARestore) {
  EXPECT_EQ(RunString("return InRestore().tostring();"), "false");
  EXPECT_EQ(RunString("QuitGame(); return InRestore().tostring();"), "true");
  EXPECT_TRUE(posted_close());
}

TEST_F(EngineApiTest, ResetGameReplacesTheStoryByTitle) {
  WriteScript("title", ".var G0 n\n?n = 5\n");
  WriteScript("start", ".var G0 n\n?n = 1\n.reset_now\n?n = 2\n");
  Run("com.reset_now = function(a) { ResetGame(); ::restoring <- InRestore(); };");
  RunStoryScript("start");
  EXPECT_EQ(game_script().GetVariable(0), 5);
  EXPECT_EQ(RunString("return ::restoring.tostring();"), "true");
}

// The closure's result must not reach a switch once the story was replaced
// or a quit began inside it.
TEST_F(EngineApiTest, AComResultIsNotStoredAfterResetGameQuitGameOrLoadState) {
  WriteScript("title", ".var G0 n\n?n = 5\n");
  WriteScript("start", ".var G0 n\n.pick\n.case 2\n?n = 2\n.case 0\n?n = 7\n.end\n");
  Run("com.pick = function(a, items) { ::end(); return 2; };");

  Run("::end <- function() { QuitGame(); };");
  RunStoryScript("start");
  EXPECT_EQ(game_script().GetVariable(0), 7);

  end_restore();
  Run("::end <- function() { ResetGame(); };");
  RunStoryScript("start");
  EXPECT_EQ(game_script().GetVariable(0), 5);

  // A state saved with no story running: loading it drops the running one.
  end_restore();
  game_script().SetVariable(2000, 4);
  Run("local f = file(\"state.sav\", \"wb\"); SaveState(f); f.close();");
  game_script().SetVariable(0, 0);
  game_script().SetVariable(2000, 0);
  Run("::end <- function() { local f = file(\"state.sav\", \"rb\"); ::loaded <- LoadState(f); f.close(); };");
  RunStoryScript("start");
  EXPECT_EQ(RunString("return ::loaded.tostring();"), "true");
  EXPECT_EQ(game_script().GetVariable(0), 0);
  EXPECT_EQ(game_script().GetVariable(2000), 4);

  end_restore();
  Run("::end <- function() {};");
  RunStoryScript("start");
  EXPECT_EQ(game_script().GetVariable(0), 2);
}

// The story that a reset or a load puts in place runs with the restore
// over: its first "system" block keeps its result and the switch takes it.
TEST_F(EngineApiTest, TheTitleAfterResetGameKeepsItsSystemResults) {
  WriteScript("start", ".var G0 n\n?n = 1\n.system\nResetGame();\n.end\n.quit\n");
  WriteScript("title", "?n = n + 10\n.system\nreturn 1;\n.case 1\n?n = n + 100\n.quit\n.end\n");
  EXPECT_TRUE(play_from_start());
  EXPECT_EQ(game_script().GetVariable(0), 111);
}

TEST_F(EngineApiTest, TheStoryALoadResumesKeepsItsSystemResults) {
  // Saved at the first block and loaded at the second: the story goes on at
  // the block that saved (it runs again); the global cell counts both passes.
  WriteScript("start",
              ".var G0 n\n"
              ".system\nlocal f = file(\"state.sav\", \"wb\"); SaveState(f); f.close();\n.end\n"
              "?n = n + 1\n"
              ".system\nif (var.n < 2) { local f = file(\"state.sav\", \"rb\"); ::loaded <- LoadState(f); }\nreturn 1;\n"
              ".case 1\n?n = n + 100\n.quit\n.end\n");
  EXPECT_TRUE(play_from_start());
  EXPECT_EQ(RunString("return ::loaded.tostring();"), "true");
  EXPECT_EQ(game_script().GetVariable(0), 102);
}

// The main loop ends a restore, not a quit: the title's "quit" chosen in
// its block ends the game before the statement after it.
TEST_F(EngineApiTest, AQuitChosenOnTheTitleAfterResetGameStillQuits) {
  WriteScript("start", ".var G0 n\n?n = 1\n.system\nResetGame();\n.end\n");
  WriteScript("title", ".system\nreturn 4;\n.case 4\n.quit\n.end\n?n = n + 100\n");
  EXPECT_TRUE(play_from_start());
  EXPECT_EQ(game_script().GetVariable(0), 1);
}

// Called from a story command, ScriptEval runs the named script on top of
// the caller until it ends; the caller then goes on.
TEST_F(EngineApiTest, ScriptEvalRunsANestedScriptToItsEnd) {
  WriteScript("inner", ".var G0 n\n?n = n + 2\n");
  WriteScript("start", ".var G0 n\n?n = 1\n.nest\n?n = n * 10\n");
  Run("com.nest = function(a) { ScriptEval(\"inner\"); };");
  RunStoryScript("start");
  EXPECT_EQ(game_script().GetVariable(0), 30);
  EXPECT_TRUE(game_script().instances.empty());

  // Straight from Squirrel, with nothing else running.
  Run("ScriptEval(\"inner\");");
  EXPECT_EQ(game_script().GetVariable(0), 32);
  EXPECT_TRUE(game_script().instances.empty());
}

// The classes bound at set-up take each other's instances, and a spot map
// hit-tests the mouse where the shell's pump left it.
TEST_F(EngineApiTest, SpotsHitTestTheShellsMouse) {
  Run("::map <- Spots(); local mask = Sprite(4, 4); mask.Fill(0);"
      "local spot = Spot(); spot.normal = mask; spot.mask = mask; spot.name = \"go\";"
      "::map.Add(spot); ::map.Bind(\"go\", 7);");
  set_mouse_position(2, 3);
  EXPECT_EQ(RunInt("return ::map.Check();"), 7);
  EXPECT_EQ(RunInt("return ::map.Check(10, 0);"), 0);
  set_mouse_position(50, 3);
  EXPECT_EQ(RunInt("return ::map.Check();"), 0);
}

TEST_F(EngineApiTest, ShellFunctionsCheckTheirParameters) {
  struct Case {
    const char* code;
    const char* error;
  };
  const Case cases[] = {
      {"title(1);", "parameter 1 has an invalid type 'integer' ; expected: 'string'"},
      {"def(\"G0\");", "wrong number of parameters"},
      {"def(\"G0\", 1);", "parameter 2 has an invalid type 'integer' ; expected: 'string'"},
      {"event(\"x\");", "parameter 1 has an invalid type 'string' ; expected: 'integer'"},
      {"IsReaded(\"s\");", "wrong number of parameters"},
      {"InRestore(1);", "wrong number of parameters"},
      {"ScriptEval();", "wrong number of parameters"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    last_error.clear();
    Run(c.code);
    EXPECT_EQ(last_error, c.error);
  }
}

}  // namespace
