// The image, order and filter commands: statements to instructions, the
// instructions' effect on the queues, the drawing order and the tint.
#include <gtest/gtest.h>

#include <sstream>

#include "foundation/error.h"
#include "sqbind/squat.h"
#include "stage/action_command.h"
#include "stage/order_commands.h"
#include "storyscript/script.h"
#include "storyscript/script_compiler.h"
#include "tests/support/command_context.h"
#include "tests/support/log_lines.h"
#include "tests/stage/stage_fakes.h"

using namespace stagetest;

namespace {

// Only what the instruction carries: numbers other than 0, texts not empty.
std::string describe(const std::map<uint32_t, ScriptCommand::Any>& entries) {
  // Walks the fixed key list in order and looks each key up by its hash. A non-zero number prints
  // as key=number, and non-empty text as key=text. A non-zero tellp means something is already
  // written, so a space goes first. An entry with delay 500 and absolute 1 prints "delay=500
  // absolute=1". Keys outside the list never show.
  std::ostringstream out;
  for (const char* key : {"delay", "accel", "absolute", "mx", "my", "sx", "sy", "swing", "order", "name", "dir"}) {
    auto it = entries.find(command_hash(key));
    if (it == entries.end()) continue;
    if (it->second.number) out << (out.tellp() ? " " : "") << key << "=" << it->second.number;
    if (!it->second.text.empty()) out << (out.tellp() ? " " : "") << key << "=" << it->second.text;
  }
  return out.str();
}

// A host that has nothing: the stage commands need no sources or variables.
class BareHost : public Script {
public:
  // Loading any source is a fatal error, and no constant or variable name ever resolves.
  void LoadSource(const char*, Buffer&) override { fatal_error("ロードエラー"); }
  bool FindConstant(const std::string&, int32_t&) override { return false; }
  bool VarID(const std::string&, uint32_t&) override { return false; }
  void SetVariable(uint32_t, int32_t) override {}
  int32_t GetVariable(uint32_t) override { return 0; }
};

// A fresh instance that the compiled code runs on.
class RunState : public ScriptState {
public:
  using ScriptState::ScriptState;
  // Jumps and calls do nothing, so a script always runs straight to its end.
  void Jump(const std::string&) override {}
  void Call(const std::string&) override {}
};

class Commands : public StageTest {
protected:
  using Lines = std::vector<std::string>;
  ImagePort& port(int n) { return the_stage().Slot(n); }

  // Compiles the words with an ActionCommand built with 2 and gives one described line per
  // instruction it produces.
  Lines CompileImg(const std::vector<std::string>& words) {
    ActionCommand command(2);
    Lines out;
    for (const auto& e : test::compile_words(command, ScriptCommand::Arg(words.begin(), words.end())))
      out.push_back(describe(e));
    return out;
  }
  // Compiles and runs a story script to its end.
  void Run(const std::string& source) {
    // Compiles the source under the name "t", then runs a fresh state until Run reports that it
    // has finished.
    ScriptCode code;
    compile_script(host, code, "t", source);
    RunState state(host, std::make_shared<ScriptCode>(std::move(code)));
    while (state.Run()) {
    }
  }
  std::vector<int> Pending() {
    return the_stage().PendingOrder();
  }

  BareHost host;
};

}  // namespace

TEST_F(Commands, StatementsBecomeOneInstructionPerActionWord) {
  const int32_t kMax = std::numeric_limits<int32_t>::max();
  const std::string big = std::to_string(kMax);
  // The delay cases expect a default of 250, halved by fast (125) and doubled by slow (500). fast2
  // gives 250 / 3 = 83 and fast249 gives 250 / 250 = 1. fast250 and fast-1 still give 1, and
  // fast-2 gives -250.
  const struct {
    std::vector<std::string> words;
    std::vector<std::string> lines;
  } cases[] = {
      {{}, {"order=3"}},
      {{"name", "center"}, {"order=1 name=name", "absolute=1"}},
      {{"to", "slow", "center"}, {"delay=500 absolute=1"}},
      {{"slow", "to", "center"}, {"delay=500 absolute=1"}},
      {{"to", "center", "left"}, {"delay=250 absolute=1", "absolute=1 mx=-160"}},
      {{"to", ">"}, {"delay=250 mx=50"}},
      {{">2"}, {"delay=250 mx=100"}},
      {{">>"}, {"delay=250 mx=100"}},
      {{"<>"}, {"delay=250"}},
      {{"<0"}, {"delay=250"}},
      {{"^2"}, {"delay=250 sy=-100"}},
      {{"@>"}, {"mx=50"}},
      {{"-+-_]][$3!7"}, {"delay=250 my=50 sx=50 sy=50 swing=30"}},
      {{"keep", "center", "a", "b"}, {"absolute=1", "name=a", "order=1 name=b"}},
      {{"flat", ">", "accel", "decel", "to", "right"}, {"delay=250 accel=1 mx=50", "delay=250 accel=3 absolute=1 mx=160"}},
      {{"fast2", ">"}, {"delay=83 mx=50"}},
      {{"fast", ">"}, {"delay=125 mx=50"}},
      {{"FASTer", ">"}, {"delay=125 mx=50"}},
      {{"fast249", ">"}, {"delay=1 mx=50"}},
      {{"fast250", ">"}, {"delay=1 mx=50"}},
      {{"fast-1", ">"}, {"delay=1 mx=50"}},
      {{"fast-2", ">"}, {"delay=-250 mx=50"}},
      {{"slow-1", ">"}, {"delay=1 mx=50"}},
      {{"Slow3", "normal", ">"}, {"delay=250 mx=50"}},
      {{"right0", "RIGHT3", "left2", "right-1", "Rightabc"},
       {"absolute=1 mx=160", "absolute=1 mx=480", "absolute=1 mx=-320", "absolute=1 mx=-160", "absolute=1 mx=160"}},
      {{"clear", "front", "back"}, {"order=3", "order=1", "order=2"}},
      {{"Center", "Clear", "To"}, {"order=1 name=Center", "order=1 name=Clear", "order=1 name=To"}},
      {{"/sub", "/", "/>"}, {"dir=/sub", "dir=/", "dir=/>"}},
      // Digits saturate and products clamp at the 32-bit limits.
      {{">99999999999", "$" + big, "+" + big + "+" + big}, {"delay=250 mx=" + big, "delay=250 swing=" + big,
                                                            "delay=250 my=-2147483648"}},
      {{"right99999999999", "left-99999999999"}, {"absolute=1 mx=" + big, "absolute=1 mx=" + big}},
      {{"slow99999999999", ">"}, {"delay=" + big + " mx=50"}},
  };
  // > moves 50, while >2 and >> both move 100, and <> cancels to nothing. right and left step by
  // 160: right3 gives 480 and left2 gives -320, while right0 and an unparsed suffix count as one
  // step. center, clear and to must match exactly, but FASTer, Slow3 and RIGHT3 are read as motion
  // words.
  for (const auto& c : cases) {
    std::string label;
    for (const auto& w : c.words) label += w + " ";
    EXPECT_EQ(CompileImg(c.words), c.lines) << label;
  }
}

TEST_F(Commands, EveryArgumentGoesThroughImageHookAndIsCutIntoWords) {
  // The hook's result is cut at blanks. A leading blank yields an empty word, which compiles as a
  // bare delay=250 line.
  hooks.image_hook = [](const std::string& arg) -> std::string {
    if (arg == "pair") return "girl center";
    if (arg == "lead") return " girl";       // a separator at the start: an empty word
    if (arg == "tail") return "girl\t";      // at the end: none
    if (arg == "runs") return "a  \r\n b";  // a run of blanks separates once
    return "";
  };
  EXPECT_EQ(CompileImg({"pair"}), (Lines{"order=1 name=girl", "absolute=1"}));
  EXPECT_EQ(CompileImg({"lead"}), (Lines{"delay=250", "order=1 name=girl"}));
  EXPECT_EQ(CompileImg({"tail"}), (Lines{"order=1 name=girl"}));
  EXPECT_EQ(CompileImg({"runs"}), (Lines{"order=1 name=a", "order=1 name=b"}));
  // Hook results that are all empty give no instruction, not even a clear.
  EXPECT_EQ(CompileImg({"x", "y"}), Lines{});
  // The hook saw every argument in order, including those whose results gave no words.
  EXPECT_EQ(hooks.image_hooked, (Lines{"pair", "lead", "tail", "runs", "x", "y"}));
}

TEST_F(Commands, WithoutAScriptVmImageStatementsCompileToNothing) {
  // With the script VM gone, the hook lookup fails. The error is logged once, and the repeat is
  // only counted until flush_error_log writes the count line.
  system_vm_module_exit();
  EXPECT_EQ(CompileImg({"a", "center"}), Lines{});
  flush_error_log();
  EXPECT_EQ(test::logged_messages(), (Lines{"ImageHook: the index 'ImageHook' does not exist",
                                           "repeated 1 times: ImageHook: the index 'ImageHook' does not exist"}));
}

TEST_F(Commands, ABadMotionSymbolStopsTheCompilation) {
  for (const std::string bad : {">a", "-center", ">1a"}) {
    // Removing ERROR.txt first keeps the previous round's lines out of the two-line check.
    std::remove("ERROR.txt");
    EXPECT_THROW(Run(".img1 " + bad), std::runtime_error) << bad;
    const Lines log = test::logged_messages();
    ASSERT_EQ(log.size(), 2u) << bad;
    EXPECT_EQ(log[0], "不正な記号");
    EXPECT_EQ(log[1], "compile error: t[1]");
  }
}

TEST_F(Commands, InstructionsQueueTheirActionsAndNothingMovesUntilACommit) {
  Run(".img0 Bsky\n.img\n");
  EXPECT_EQ(the_stage().Queued(1).size(), 1u);
  EXPECT_EQ(the_stage().Queued(0).at(0).order, Action::CLEAR);
  the_stage().FinishActions();  // the new scene, before the actor's lines
  hooks.assigned.clear();
  // base_x starts at 30, but right2 is absolute and sets it to 320. The relative > then adds 50,
  // so base_x ends at 370 once the motions finish.
  port(2).base_x = 30;
  Run(".img1 girl /night to fast right2\n.img1 >\n");
  const auto& queue = the_stage().Queued(2);
  ASSERT_EQ(queue.size(), 4u);
  EXPECT_EQ(queue[0].name, "girl");
  EXPECT_EQ(queue[0].order, Action::FRONT);
  EXPECT_EQ(queue[1].dir, "/night");
  EXPECT_EQ(queue[2].delay, 125);
  EXPECT_TRUE(queue[2].absolute);
  EXPECT_EQ(queue[2].mx, 320);
  EXPECT_EQ(queue[3].mx, 50);
  EXPECT_EQ(queue[3].delay, 250);
  // Nothing reaches the slot before Commit: the name stays empty and no assignment hook fires.
  EXPECT_EQ(port(2).name, "");
  EXPECT_TRUE(hooks.assigned.empty());
  EXPECT_TRUE(the_stage().Commit());
  EXPECT_EQ(port(2).name, "girl");
  EXPECT_EQ(port(2).dir, "/night");
  the_stage().FinishActions();
  EXPECT_EQ(port(2).base_x, 370);
}

TEST_F(Commands, ImgxListsSlotsLastWordFirst) {
  // The cases expect each word to be read as a number plus one, with the last word listed first,
  // so 3 1 2 gives 3, 2, 4. A second imgx before a commit appends to the list. A word that is not
  // a number counts as 0. In a -1 -2 10 +9, the words 10 and -2 fall outside the slots, leaving
  // 10, 0, 1. Duplicates stay.
  const struct {
    const char* source;
    std::vector<int> pending;
  } cases[] = {
      {".imgx 3 1 2", {3, 2, 4}},
      {".imgx 1 2\n.imgx 3", {3, 2, 4}},
      {".imgx a -1 -2 10 +9", {10, 0, 1}},
      {".imgx 99999999999 2 2", {3, 3}},
  };
  for (const auto& c : cases) {
    the_stage().CommitOrder();  // adopted: none waits before the next case
    Run(c.source);
    EXPECT_EQ(Pending(), c.pending) << c.source;
  }
  // The twenty words 0 to 11 and then 0 to 7 become slots 1 to 12 and 1 to 8. The two from words
  // 10 and 11 fall outside, as 10 did above, which leaves 18.
  std::string twenty = ".imgx";
  for (int i = 0; i < 20; ++i) twenty += " " + std::to_string(i % 12);
  the_stage().CommitOrder();
  Run(twenty);
  EXPECT_EQ(the_stage().PendingOrder().size(), 18u);
}

TEST_F(Commands, ImgxOrderShowsAtTheNextCommitWithTheFirstWordOnTop) {
  write_picture("image/actor", "r", flat(300, 300, 0xFFFF0000));
  write_picture("image/actor", "g", flat(300, 300, 0xFF00FF00));
  write_picture("image/actor", "b", flat(300, 300, 0xFF0000FF));
  write_picture("image/actor", "w", flat(1280, 10, 0xFFFFFFFF));
  // img1 in the middle, img2 to the left, img3 to the right, each overlapping.
  Run(".img1 r\n.img2 g left\n.img3 b right\n.img4 w\n");
  the_stage().Commit();
  // .img2 < queues on slot 3 after the imgx, and the order 3, 2, 4 is only pending. Slot 5, named
  // by img4 but not listed, is still drawn until the commit.
  Run(".imgx 3 1 2\n.img2 <\n");
  EXPECT_EQ(Pending(), (std::vector<int>{3, 2, 4}));
  EXPECT_EQ(the_stage().Queued(3).size(), 1u);  // queued after the imgx
  const Image before = Compose();
  EXPECT_EQ(pixel(before, 640, 715), 0xFFFFFFFFu);  // not listed yet: still drawn
  the_stage().Commit();
  const Image frame = Compose();
  // After the commit, slots are drawn in list order, so slot 4 from the first word is drawn last
  // and lands on top.
  EXPECT_EQ(pixel(frame, 500, 600), 0xFFFF0000u);  // img1 over img2
  EXPECT_EQ(pixel(frame, 780, 600), 0xFF0000FFu);  // img3 over img1
  EXPECT_EQ(pixel(frame, 640, 715), 0xFFFF0000u);  // img4 left the list
  EXPECT_EQ(port(5).name, "w");
  // Named again, it comes back on top.
  Run(".img4 w\n");
  the_stage().Commit();
  EXPECT_EQ(pixel(Compose(), 640, 715), 0xFFFFFFFFu);
}

TEST_F(Commands, ImgxWithoutWordsFinishesMotionsAndQueuesAClearOnEveryActor) {
  the_stage().Assign(2, "a");
  the_stage().Assign(3, "b");
  Run(".img1 >\n");
  the_stage().Commit();
  list_next({3});
  // The running > motion on slot 2 jumps to its end, base_x 50. Clears are queued for slots 2 and
  // up, and c lands on slot 3 after its clear once the commit runs.
  Run(".imgx\n.img2 c\n");
  EXPECT_EQ(port(2).base_x, 50);  // the running move jumped to its end
  EXPECT_EQ(Pending(), std::vector<int>{3});
  for (int n = 2; n < kImagePorts; ++n)
    EXPECT_EQ(the_stage().Queued(n).front().order, Action::CLEAR) << n;
  the_stage().Commit();
  EXPECT_EQ(port(2).name, "");
  EXPECT_EQ(port(3).name, "c");
  EXPECT_EQ(the_stage().Order(), std::vector<int>{3});
}

TEST_F(Commands, FilterTintsActorsAsTheyLoad) {
  Frame picture = flat(4, 1, 0x80000000);
  set_pixel(picture, 0, 0, 0x80F0F0F0);
  set_pixel(picture, 1, 0, 0x40323232);
  write_picture("image/actor", "a", picture);
  write_picture("image/back", "B", picture);
  // add and sub are packed RGB amounts, applied per channel with clamping while alpha is left
  // alone. 夜 adds 0x33 to blue, so F0 saturates at FF and 0x32 becomes 0x65. 夕 moves red from F0
  // to FF, green from F0 to E8 and blue from F0 to DF. 闇 takes 0x44 from each channel. Only the
  // first word counts, and an unknown or missing name sets both to 0.
  const struct {
    const char* source;
    int32_t add, sub;
    uint32_t pixel0, pixel1, pixel2;
  } cases[] = {
      {".filter 夜", 0x33, 0, 0x80F0F0FF, 0x40323265, 0x80000033},
      {".filter 夜 夕", 0x33, 0, 0x80F0F0FF, 0x40323265, 0x80000033},
      {".filter 夕", 0x110000, 0x000811, 0x80FFE8DF, 0x40432A21, 0x80110000},
      {".filter 闇", 0, 0x444444, 0x80ACACAC, 0x40000000, 0x80000000},
      {".filter", 0, 0, 0x80F0F0F0, 0x40323232, 0x80000000},
      {".filter night", 0, 0, 0x80F0F0F0, 0x40323232, 0x80000000},
  };
  for (const auto& c : cases) {
    // Setting the filter to 7, 7 before each case shows that every .filter replaces it.
    // Reassigning slot 2 makes the actor load again under the current filter.
    the_stage().SetFilter(7, 7);
    Run(c.source);
    EXPECT_EQ(the_stage().Filter().add, c.add) << c.source;
    EXPECT_EQ(the_stage().Filter().sub, c.sub) << c.source;
    the_stage().Assign(2, "a");
    Compose();
    EXPECT_EQ(pixel(port(2).image, 0, 0), c.pixel0) << c.source;
    EXPECT_EQ(pixel(port(2).image, 1, 0), c.pixel1) << c.source;
    EXPECT_EQ(pixel(port(2).image, 2, 0), c.pixel2) << c.source;
  }
  // Loaded images keep their colours; the next load takes the new filter.
  Run(".filter 闇");
  Compose();
  EXPECT_EQ(pixel(port(2).image, 0, 0), 0x80F0F0F0u);
  the_stage().Assign(2, "a");
  Compose();
  EXPECT_EQ(pixel(port(2).image, 0, 0), 0x80ACACACu);
  // A new background resets the filter before the scene's actors load.
  Run(".filter 夜\n.img0 B\n.img1 a\n");
  the_stage().Commit();
  Compose();
  EXPECT_EQ(the_stage().Filter().add, 0);
  EXPECT_EQ(pixel(port(1).image, 0, 0), 0x80F0F0F0u);
  EXPECT_EQ(pixel(port(2).image, 0, 0), 0x80F0F0F0u);
}
