// The sound story commands: every word form of a line, and what executing
// one does to the channel and to what it records for saves.
#include <gtest/gtest.h>

#include <algorithm>

#include <map>

#include "audio/sound_channels.h"
#include "audio/sound_command.h"
#include "shell/game_script.h"
#include "shell/interaction.h"
#include "tests/audio/audio_fixture.h"
#include "tests/support/command_context.h"

using namespace audiotest;

namespace {

// Sound commands need an instance to run in but never jump, call or return a value, so every hook
// is empty and a SetResult call fails the test.
class NoInstance : public ScriptCommand::Instance {
public:
  void Jump(const std::string&) override {}
  void Call(const std::string&) override {}
  void Goto(const std::string&) override {}
  void SetResult(int32_t) override { ADD_FAILURE() << "a sound command sets no result"; }
  int32_t GetResult() override { return 0; }
};

// "loop exp_ pan_ exp pan fade name" of the one emitted instruction.
std::string compiled(const char* word, const ScriptCommand::Arg& words) {
  // Any count other than one instruction comes back as text, so the case table shows the mismatch
  // instead of indexing into a wrong vector.
  std::vector<test::Entries> emitted = test::compile_words(*find_command(word), words);
  if (emitted.size() != 1) return "emitted " + std::to_string(emitted.size());
  auto& e = emitted[0];
  std::string out;
  for (const char* key : {"loop", "exp_", "pan_", "exp", "pan", "fade"}) {
    // An absent key returns its name, so a failed case says which field the compiler left out.
    if (!e.count(command_hash_string(key))) return std::string("missing ") + key;
    out += std::to_string(e[command_hash_string(key)].number) + " ";
  }
  // The name is appended last and may be empty, so lines without a name end in a space.
  return out + e[command_hash_string("name")].text;
}

class CommandTest : public AudioTest {
protected:
  void run(const char* word, const ScriptCommand::Arg& words) {
    ScriptCommand* command = find_command(word);
    ScriptCommand::Param param;
    param.entries = test::compile_words(*command, words).at(0);
    NoInstance instance;
    command->Execute(instance, param);
  }
};

TEST_F(CommandTest, CompileEveryWordForm) {
  struct Case {
    const char* word;
    ScriptCommand::Arg words;
    const char* expected;  // loop exp_ pan_ exp pan fade name
  };
  // Read from the rows: a name defaults exp to 50 for bgm and env and to 100 for se, voice and
  // sound, and with no name it stays 0; the last name wins; once and loop set loop in any letter
  // case; a bare number sets exp_ and exp; pan N sets pan_ and pan; fade alone is 4000 ms and fade
  // N is N seconds, so 1.5 gives 1000; 01_click is read as the number 1, and 99999999999 clamps to
  // 2147483647.
  const Case cases[] = {
      {"bgm", {"title"}, "1 0 0 50 0 0 title"},
      {"bgm", {"title", "once"}, "0 0 0 50 0 0 title"},
      {"se", {"click"}, "0 0 0 100 0 0 click"},
      {"se", {"click", "LOOP"}, "1 0 0 100 0 0 click"},
      {"voice", {"v1", "Once"}, "0 0 0 100 0 0 v1"},
      {"bgm", {}, "1 0 0 0 0 0 "},
      {"bgm", {"a", "b"}, "1 0 0 50 0 0 b"},
      {"bgm", {"30", "40"}, "1 1 0 40 0 0 "},
      {"bgm", {"pan", "20", "30"}, "1 1 1 30 20 0 "},
      {"bgm", {"pan", "title", "25"}, "1 0 1 50 25 0 title"},
      {"bgm", {"PAN", "loop", "30"}, "1 0 1 0 30 0 "},
      {"bgm", {"fade", "3", "pan", "10"}, "1 0 1 0 10 3000 "},
      {"bgm", {"Fade"}, "1 1 0 0 0 4000 "},
      {"bgm", {"fade", "2"}, "1 1 0 0 0 2000 "},
      {"bgm", {"fade", "1.5"}, "1 1 0 0 0 1000 "},
      {"bgm", {"fade", "-2"}, "1 1 0 0 0 -2000 "},
      {"bgm", {"fade", "0"}, "1 0 0 0 0 0 "},
      {"bgm", {"pan"}, "1 0 0 0 0 0 "},
      {"bgm", {"title", "fade"}, "1 1 0 50 0 4000 title"},
      {"bgm", {"30", "fade", "5"}, "1 1 0 30 0 5000 "},
      {"bgm", {"pan", "-50", "fade", "1"}, "1 0 1 0 -50 1000 "},
      {"se", {"01_click"}, "0 1 0 1 0 0 "},
      {"se", {"-x"}, "0 1 0 0 0 0 "},
      {"se", {"+20"}, "0 1 0 20 0 0 "},
      {"se", {"-20"}, "0 1 0 -20 0 0 "},
      {"se", {"99999999999"}, "0 1 0 2147483647 0 0 "},
      {"env", {"rain"}, "1 0 0 50 0 0 rain"},
      {"sound", {"\x82\xa0"}, "0 0 0 100 0 0 \x82\xa0"},
  };
  for (const Case& c : cases) {
    std::string line = c.word;
    for (const std::string& w : c.words) line += " " + w;
    EXPECT_EQ(compiled(c.word, c.words), c.expected) << line;
  }
}

TEST_F(CommandTest, ExecuteRecordsWhatASaveNeeds) {
  place("sound/bgm", "title.ogg", tone(8192));
  place("sound/bgm", "bad.ogg", garbage());
  place("sound/se", "click.ogg", tone(8192));
  struct Case {
    const char* what;
    const char* word;
    ScriptCommand::Arg words;
    bool skip;
    bool playing;
    int32_t volume, pan;
    const char* name;
    int32_t port_volume;  // what the channel's next play starts from
    size_t flags, sleeps;
  };
  // A one-shot play leaves the recorded name empty, while a missing file keeps its name and marks
  // its flag; a skipped one-shot marks no flag and takes no 10 ms pause, and a looping one still
  // takes the pause.
  const Case cases[] = {
      {"looping", "bgm", {"title", "pan", "20"}, false, true, 50, 20, "title", 50, 1, 1},
      {"one-shot", "bgm", {"title", "once", "70"}, false, true, 70, 0, "", 70, 1, 1},
      {"missing", "bgm", {"gone"}, false, false, 50, 0, "gone", 50, 1, 1},
      {"skip-dropped", "se", {"click", "60"}, true, false, 60, 0, "", 60, 0, 0},
      {"skip keeps loops", "se", {"click", "loop"}, true, true, 100, 0, "click", 100, 0, 1},
      {"faded in", "bgm", {"title", "fade", "2"}, false, true, 50, 0, "title", 50, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Skip mode is switched per case: it drops a one-shot effect but keeps a looping one playing.
    if (c.skip) switch_skip(); else cancel_skip();
    GameScriptI& script = game_script();
    script.ClearLocals();
    // Every name of the cases is a flag: the cells set count the marks.
    if (!script.Declares("title")) script.Declare("LF0", {"title", "gone", "click"});
    const uint32_t before = clock.Now();
    run(c.word, c.words);
    // Only bgm lines go to music; the se lines of the cases play on the effects channel.
    SoundState& s = sound_states()[c.word == std::string("bgm") ? kMusic : kEffects];
    EXPECT_EQ(s.IsPlaying(), c.playing);
    EXPECT_EQ(s.volume, c.volume);
    EXPECT_EQ(s.pan, c.pan);
    EXPECT_EQ(s.name, c.name);
    // The cast reads the port's own volume, the level the channel's next play starts from, beside
    // the record's volume checked above.
    EXPECT_EQ(static_cast<SoundPort&>(s).volume, c.port_volume);
    const std::span<const int32_t> cells = script.Cells(GameScriptI::Half::kLocal);
    EXPECT_EQ(size_t(std::count(cells.begin(), cells.end(), 1)), c.flags);
    // The fake clock moves only by the command's pauses, so the elapsed time counts the plays at
    // 10 ms each.
    EXPECT_EQ(clock.Now() - before, 10u * c.sleeps) << "each play pauses 10 ms";
  }

  // Undecodable: logged where it was found; the command goes on and records
  // the line as for a missing file.
  cancel_skip();
  // Title plays first, so the damaged line is seen to stop it while still recording bad at volume
  // 30.
  run("bgm", {"title"});
  EXPECT_NO_THROW(run("bgm", {"bad", "30"}));
  EXPECT_EQ(sound_states()[kMusic].name, "bad");
  EXPECT_EQ(sound_states()[kMusic].volume, 30);
  EXPECT_FALSE(sound_states()[kMusic].IsPlaying());
}

TEST_F(CommandTest, LevelsGoInBeforeThePlayAndWordsWithoutANameOnlyRelevel) {
  place("sound/bgm", "title.ogg", tone(8192));
  run("bgm", {"title", "30", "pan", "-40"});
  SoundPort::Port& p = *sound_states()[kMusic].port;
  // Already at the line's levels when it started: nothing left to fade.
  EXPECT_EQ(p.volume.target, 30);
  EXPECT_FALSE(p.volume.Active());
  EXPECT_EQ(p.pan.target, -40);
  EXPECT_FALSE(p.pan.Active());

  // Fade with a name starts the new play at volume 0 and ramps to the bgm default of 50 over the
  // default 4000 ms.
  run("bgm", {"title", "fade"});
  SoundPort::Port& f = *sound_states()[kMusic].port;
  EXPECT_EQ(f.volume.start, 0);
  EXPECT_EQ(f.volume.target, 50);
  EXPECT_EQ(f.volume.duration, 4000);

  const uint32_t before = clock.Now();
  // Without a name the line only retargets the current music: volume 20 over 3 s is recorded while
  // the name stays title.
  run("bgm", {"20", "fade", "3"});
  EXPECT_EQ(sound_states()[kMusic].port->volume.target, 20);
  EXPECT_EQ(sound_states()[kMusic].port->volume.duration, 3000);
  EXPECT_EQ(sound_states()[kMusic].volume, 20);
  EXPECT_EQ(sound_states()[kMusic].name, "title");
  run("bgm", {"pan", "15"});
  EXPECT_EQ(sound_states()[kMusic].pan, 15);
  run("bgm", {"fade", "-2"});  // a negative fade acts at once
  EXPECT_EQ(sound_states()[kMusic].port->volume.duration, 0);
  EXPECT_TRUE(sound_states()[kMusic].IsPlaying());
  EXPECT_EQ(clock.Now(), before);  // the pause comes only with a name

  // An empty line stops the music and clears the recorded name and volume, but the pan of 15 set
  // above stays.
  run("bgm", {});
  EXPECT_FALSE(sound_states()[kMusic].IsPlaying());
  EXPECT_EQ(sound_states()[kMusic].name, "");
  EXPECT_EQ(sound_states()[kMusic].volume, 0);
  EXPECT_EQ(sound_states()[kMusic].pan, 15);
}

}  // namespace
