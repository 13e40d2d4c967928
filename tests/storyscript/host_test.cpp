// Script, the host's instance stack: steps, calls, jumps and failures.
#include "storyscript/script.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/memory_stream.h"
#include "foundation/stream.h"
#include "foundation/text.h"
#include "storyscript/script_commands.h"
#include "tests/support/fake_host.h"
#include "tests/support/units.h"

using namespace storytest;

namespace {

class Host : public testing::Test {
protected:
  void SetUp() override {
    reset_test_commands();
    host.Var("count", 2000);
    host.Var("@visits", 1000);
  }
  std::vector<std::string> Names() {
    std::vector<std::string> out;
    for (auto& i : host.instances) out.push_back(i->name);
    return out;
  }
  std::vector<std::string> Executed() {
    std::vector<std::string> out;
    for (const Record& r : records()) {
      std::string s = r.command + "(";
      for (const std::string& w : r.words()) s += (s.back() == '(' ? "" : "|") + w;
      out.push_back(s + ")");
    }
    return out;
  }
  static std::string bytes_of(const buffer_io& b) { return std::string(b.bytes().begin(), b.bytes().end()); }
  // "call" and "load", through their unit.
  test::Units commands_{kScriptCommandsUnit};
  FakeHost host;
};

using Lines = std::vector<std::string>;

}  // namespace

// A story over three files, run slice by slice: every variable load or store,
// every jump, call and return and every command takes exactly one step.
TEST_F(Host, AMultiFileStoryRunsOneEventPerStep) {
  host.sources["start"] =
      "; the opening\n"
      "?count = 0\n"
      "#again\n"
      ".rec loop-top\n"
      "?count = count + 1\n"
      ".goto again if count < 2\n"
      ".gosub greet\n"
      ".call side\n"
      ".switch count\n"
      ".case 1\n"
      ".rec one\n"
      ".case 2\n"
      ".rec two\n"
      ".end\n"
      ".load final\n"
      ".rec never\n"
      ".sub greet\n"
      "Hello [wait] there\n"
      ".end\n";
  host.sources["side"] = "?@visits = @visits + 1\n.rec side\n.return\n.rec never\n";
  host.sources["final"] = ".rec final";
  host.Jump("start");
  std::weak_ptr<Script::Code> start_code = host.CodeOnStack("start");

  Lines trace;
  for (int guard = 0; guard < 200; ++guard) {
    const size_t records_before = records().size(), loaded_before = host.loaded.size();
    const int loads = host.loads, stores = host.stores;
    const bool ran = host.Step();
    std::vector<std::string> events;
    if (host.loads != loads) events.push_back("load x" + std::to_string(host.loads - loads));
    if (host.stores != stores) events.push_back("store x" + std::to_string(host.stores - stores));
    for (size_t i = records_before; i < records().size(); ++i) events.push_back(Executed()[i]);
    for (size_t i = loaded_before; i < host.loaded.size(); ++i) events.push_back("source " + host.loaded[i]);
    if (!ran) events.push_back("finished");
    if (events.empty()) events.push_back("jump");
    std::string step;
    for (const auto& e : events) step += (step.empty() ? "" : " + ") + e;
    trace.push_back(step);
    if (!ran && host.instances.empty()) break;
  }
  EXPECT_EQ(trace, (Lines{
                       "store x1",             // count = 0
                       "rec(loop-top)",        //
                       "load x1", "store x1",  // count = count + 1
                       "load x1", "jump",      // goto again if count < 2: taken
                       "rec(loop-top)",        //
                       "load x1", "store x1",  //
                       "load x1", "jump",      // not taken
                       "jump",                 // gosub greet
                       "mode(nobreak|nowait)", "(Hello )", "macro(wait)", "mode()", "( there)",
                       "jump",                 // return
                       "source side",          // call side
                       "load x1", "store x1",  // @visits = @visits + 1
                       "rec(side)",            //
                       "jump",                 // return with nothing to return to
                       "finished",             // side is removed
                       "load x1", "jump",      // switch count
                       "jump",                 // case 1 does not match
                       "rec(two)",             // case 2 matches; its branch ends the block
                       "source final",         // load final
                       "rec(final)",           //
                       "finished",             //
                   }));
  EXPECT_EQ(host.cells[2000], 2);
  EXPECT_EQ(host.cells[1000], 1);
  // Every code went with its last instance.
  EXPECT_TRUE(start_code.expired());
  EXPECT_EQ(host.CodeBytes(), 0u);
}

TEST_F(Host, StepOnAnEmptyHostDoesNothing) {
  EXPECT_FALSE(host.Step());
  EXPECT_EQ(host.CodeBytes(), 0u);
}

// A script called while it runs lends its code to the new level: a
// recursion is compiled once and holds one copy. A code goes with the last
// instance that runs it.
TEST_F(Host, SourcesAreCompiledAtEveryCallOfAScriptNotRunningAndReleasedWithTheirLastInstance) {
  host.sources = {{"a", ".rec a"}, {"tavi", "TAVI.rec never"}, {"cut", std::string(".rec x\0.rec y", 13)},
                  {"three", "abc"}, {"two", "ab"}, {"empty", ""}};
  host.Call("a");
  host.Call("a");
  EXPECT_EQ(Names(), (Lines{"a", "a"}));
  EXPECT_EQ(&host.instances[0]->code, &host.instances[1]->code);
  EXPECT_EQ(host.CodeBytes(), host.instances[0]->code.Bytes());
  EXPECT_EQ(host.loaded, Lines{"a"});
  std::weak_ptr<Script::Code> a_code = host.CodeOnStack("a");

  // A file with the engine tag runs as empty code: the next step removes it.
  host.Call("tavi");
  EXPECT_TRUE(host.instances.back()->code.code.empty());
  std::weak_ptr<Script::Code> tavi_code = host.CodeOnStack("tavi");
  EXPECT_FALSE(host.Step());
  EXPECT_TRUE(tavi_code.expired());
  EXPECT_EQ(Names(), (Lines{"a", "a"}));
  EXPECT_TRUE(host.Step());
  EXPECT_EQ(Executed(), (Lines{"rec(a)"}));
  EXPECT_FALSE(host.Step());
  EXPECT_FALSE(a_code.expired()) << "the level below still runs it";
  EXPECT_TRUE(host.Step());
  EXPECT_FALSE(host.Step());
  EXPECT_TRUE(a_code.expired());
  EXPECT_EQ(host.loaded, (Lines{"a", "tavi"}));

  host.Call("a");  // not running any more: compiled again
  a_code = host.CodeOnStack("a");
  host.Jump("cut");  // only the text before a zero byte compiles
  EXPECT_TRUE(a_code.expired());
  while (host.Step() || !host.instances.empty()) {
  }
  EXPECT_EQ(Executed(), (Lines{"rec(a)", "rec(a)", "rec(x)"}));

  host.Call("three");  // three bytes and the loader's zero: long enough
  for (const char* shorter : {"two", "empty"}) {
    try {
      host.Call(shorter);
      ADD_FAILURE() << shorter;
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "runtime error: Script::Call[110]");
    }
  }
  EXPECT_EQ(Names(), (Lines{"three"}));
  EXPECT_EQ(host.CodeBytes(), host.instances[0]->code.Bytes());
}

TEST_F(Host, FailedCallsAndJumps) {
  host.sources = {{"ok", ".rec ok"}, {"bad", ".end"}};
  host.Call("ok");
  EXPECT_EQ(message_of([&] { host.Call("missing"); }), "ロードエラー");
  EXPECT_EQ(message_of([&] { host.Call("bad"); }), "compile error: bad[1]");
  EXPECT_EQ(Names(), (Lines{"ok"}));
  EXPECT_EQ(host.CodeBytes(), host.instances[0]->code.Bytes());
  EXPECT_EQ(message_of([&] { host.Jump("missing"); }), "ロードエラー");
  EXPECT_TRUE(host.instances.empty());
  EXPECT_EQ(host.CodeBytes(), 0u);
  EXPECT_FALSE(host.Step());
}

TEST_F(Host, SavingNoInstancesWritesFourZeroBytes) {
  buffer_io out;
  host.Save(out);
  EXPECT_EQ(bytes_of(out), std::string(4, '\0'));
  host.sources["a"] = ".rec a";
  host.Call("a");
  out.seek(0);
  std::weak_ptr<Script::Code> a_code = host.CodeOnStack("a");
  host.Load(out);
  EXPECT_TRUE(host.instances.empty());
  EXPECT_TRUE(a_code.expired());
}

// a calls b calls c; c saves while its command runs.
TEST_F(Host, SaveAndLoadRestoreNamesOrderPositionsAndRerunTheTopCommand) {
  host.sources = {{"a", ".rec a1\n.call b\n.rec a2"},
                  {"b", ".gosub s\n.rec b2\n.sub s\n.call c\n.rec b1\n.end"},
                  {"c", ".rec c1\n.hook\n.rec c2"}};
  buffer_io saved;
  hook().execute = [&](ScriptCommand::Instance&, ScriptCommand::Param&) {
    if (saved.size() == 0) host.Save(saved);
  };
  host.Jump("a");
  while (saved.size() == 0) host.Step();
  EXPECT_EQ(Names(), (Lines{"a", "b", "c"}));
  // "rec a1" is 4 words, so a's call ends at 8; b: CO at 0, JP at 5, its call
  // at 6..9 ends at 10, with the return address 1 below it; c's hook is at 4.
  const std::string expected = std::string("\3\0\0\0", 4) +                       //
                               std::string("\1a\x08\0\0\0\0\0\0\0", 10) +         //
                               std::string("\1b\x0A\0\0\0\1\0\0\0\1\0\0\0", 14) +  //
                               std::string("\1c\4\0\0\0\0\0\0\0", 10);
  EXPECT_EQ(bytes_of(saved), expected);

  host.Jump("a");
  std::weak_ptr<Script::Code> before = host.CodeOnStack("a");
  saved.seek(0);
  records().clear();
  host.Load(saved);
  EXPECT_EQ(Names(), (Lines{"a", "b", "c"}));
  // Compiled afresh, one code each; the code running before the load is gone.
  EXPECT_TRUE(before.expired());
  EXPECT_EQ(host.CodeBytes(), host.instances[0]->code.Bytes() + host.instances[1]->code.Bytes() +
                                  host.instances[2]->code.Bytes());
  EXPECT_EQ(host.instances.back()->return_stack.size(), 0u);
  EXPECT_EQ(host.instances[1]->return_stack, std::deque<uint32_t>{1});
  EXPECT_EQ(host.loaded, (Lines{"a", "b", "c", "a", "a", "b", "c"}));
  while (host.Step() || !host.instances.empty()) {
  }
  EXPECT_EQ(Executed(), (Lines{"hook()", "rec(c2)", "rec(b1)", "rec(b2)", "rec(a2)"}));
}

// A save holds addresses in the compiled code. An edit above a saved place
// moves the code under it: the load is refused naming the script, whether
// the place is the running command or a return below it; an edit below the
// places loads as before.
TEST_F(Host, ASaveAfterAnEditAboveItsPlaceNamesTheScript) {
  const std::string a = ".rec a1\n.call b\n.rec a2", b = ".rec b1\n.hook\n.rec b2";
  buffer_io saved;
  hook().execute = [&](ScriptCommand::Instance&, ScriptCommand::Param&) {
    if (saved.size() == 0) host.Save(saved);
  };
  host.sources = {{"a", a}, {"b", b}};
  host.Jump("a");
  while (saved.size() == 0) ASSERT_TRUE(host.Step());
  const std::string changed = ": セーブデータが壊れている: its saved place no longer fits the script as it is now (the "
                              "script changed since the save, or the save is damaged)";
  const struct {
    std::string a, b;
    std::string refused;  // "" when it loads
  } cases[] = {
      {a, "?count = 1\n" + b, "b" + changed},
      {"?count = 1\n" + a, b, "a" + changed},
      {a + "\n.rec a3", b + "\n.rec b3", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.refused);
    host.sources = {{"a", c.a}, {"b", c.b}};
    host.Jump("a");
    saved.seek(0);
    records().clear();
    if (!c.refused.empty()) {
      EXPECT_EQ(message_of([&] { host.Load(saved); }), c.refused);
      EXPECT_EQ(Names(), Lines{"a"}) << "the running stack stays";
      continue;
    }
    host.Load(saved);
    while (host.Step() || !host.instances.empty()) {
    }
    EXPECT_EQ(Executed(), (Lines{"hook()", "rec(b2)", "rec(b3)", "rec(a2)", "rec(a3)"}));
  }
}

// A call with a tag sends its caller to that label, which may follow any
// instruction: a save taken in the called script loads and goes on there.
TEST_F(Host, ASaveInAScriptCalledWithATagLoads) {
  host.sources = {{"main", ".call a#after\n.rec skipped\n?count = 1\n#after\n.rec after"}, {"a", ".hook\n.rec a2"}};
  buffer_io saved;
  hook().execute = [&](ScriptCommand::Instance&, ScriptCommand::Param&) {
    if (saved.size() == 0) host.Save(saved);
  };
  host.Jump("main");
  while (saved.size() == 0) host.Step();
  host.Jump("main");
  saved.seek(0);
  records().clear();
  host.Load(saved);
  while (host.Step() || !host.instances.empty()) {
  }
  EXPECT_EQ(Executed(), (Lines{"hook()", "rec(a2)", "rec(after)"}));
}

// A block of text with tags is one page run as several commands: a save
// taken inside any of them loads the page whole, its text runs and the modes
// around its tags from the block's start, then the command that was running
// runs again and the story goes on; the tags before it do not run again.
// Elsewhere the command that was running runs again.
TEST_F(Host, ASaveInsideATaggedTextBlockLoadsThePageWhole) {
  host.sources["s"] =
      ".rec before\n"
      "Hello [x] world\n"
      "Bye[y if count]\n"
      "\n"
      "plain\n"
      "\n"
      "[z]tail\n"
      ".rec after";
  const Lines first = {"mode(nobreak|nowait)", "(Hello )", "macro(x)", "( world|Bye)", "mode()"};
  const Lines second = {"mode(nobreak|nowait)", "macro(z)", "mode()", "(tail)", "rec(after)"};
  // What each page shows: its text runs and modes, without its tags.
  const Lines first_page = {"mode(nobreak|nowait)", "(Hello )", "( world|Bye)", "mode()"};
  const Lines second_page = {"mode(nobreak|nowait)", "mode()", "(tail)"};
  auto then = [](Lines head, const Lines& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  };
  auto shown = [](const Lines& run) {
    Lines out;
    for (const std::string& line : run)
      if (line.rfind("(", 0) == 0 || line.rfind("mode(", 0) == 0) out.push_back(line);
    return out;
  };
  const struct {
    size_t saved_after;  // commands run before the save
    Lines page;          // the page a load inside a block shows first
    Lines resumed;
  } cases[] = {
      {1, {}, then({"rec(before)"}, then(first, then({"(plain)"}, second)))},
      {2, first_page, then(first, then({"(plain)"}, second))},
      {3, first_page, then(first, then({"(plain)"}, second))},
      {4, first_page, then(first, then({"(plain)"}, second))},  // saved at [x]: it runs again
      {5, first_page, then(first_page, then({"(plain)"}, second))},
      {6, first_page, then(first_page, then({"(plain)"}, second))},  // past the condition's load and jump
      {7, {}, then({"(plain)"}, second)},
      {8, second_page, second},
      {9, second_page, second},
      {11, second_page, then(second_page, {"rec(after)"})},
      {12, {}, Lines{"rec(after)"}},
  };
  host.cells[2000] = 0;
  for (const auto& c : cases) {
    host.Jump("s");
    records().clear();
    while (records().size() < c.saved_after) ASSERT_TRUE(host.Step()) << c.saved_after;
    buffer_io saved;
    host.Save(saved);
    host.Jump("s");
    saved.seek(0);
    host.Load(saved);
    records().clear();
    while (host.Step() || !host.instances.empty()) {
    }
    const Lines page = shown(Executed());
    EXPECT_EQ(Lines(page.begin(), page.begin() + std::min(page.size(), c.page.size())), c.page)
        << "saved after " << c.saved_after << " commands";
    EXPECT_EQ(Executed(), c.resumed) << "saved after " << c.saved_after << " commands";
  }
}

namespace {

// The tags of a page as a game may define them: [inc] raises the cell
// count, [save] saves the story (the test keeps the cells beside it, as the
// game's save block does).
class Tags : public RecordingCommand {
public:
  Tags() : RecordingCommand("macro"), recording_(find_command("macro")) {
    unregister_command(recording_);
    register_command("macro", this);
  }
  ~Tags() {
    unregister_command(this);
    register_command("macro", recording_);
  }
  void Execute(Instance& instance, Param& param) override {
    RecordingCommand::Execute(instance, param);
    const std::string tag = records().back().words().at(0);
    if (tag == "inc" && cell) ++*cell;
    if (tag == "save" && save) save();
  }
  int32_t* cell = nullptr;
  std::function<void()> save;

private:
  ScriptCommand* recording_;
};

}  // namespace

// A[inc]B[save]C: saved at [save] and loaded, the page shows A and B again
// without [inc], and the story resumes at [save]; the cell stays as saved.
// A save taken while A and B show again records [save] as well.
TEST_F(Host, ATagBeforeTheSavedCommandDoesNotRunAgainAfterALoad) {
  host.sources["s"] = "?count = 0\nA[inc]B[save]C\n.rec after";
  Tags tags;
  tags.cell = &host.cells[2000];
  buffer_io saved;
  int32_t saved_count = -1;
  tags.save = [&] {
    if (saved.size() > 0) return;
    host.Save(saved);
    saved_count = host.cells[2000];
  };
  const Lines whole = {"mode(nobreak|nowait)", "(A)", "macro(inc)", "(B)", "macro(save)", "mode()", "(C)", "rec(after)"};
  host.Jump("s");
  while (host.Step() || !host.instances.empty()) {
  }
  ASSERT_EQ(Executed(), whole);
  ASSERT_EQ(saved_count, 1);

  const auto load = [&](buffer_io& from) {
    host.Jump("s");
    host.cells[2000] = saved_count;
    from.seek(0);
    host.Load(from);
    records().clear();
  };
  const Lines resumed = {"mode(nobreak|nowait)", "(A)", "(B)", "macro(save)", "mode()", "(C)", "rec(after)"};
  load(saved);
  while (host.Step() || !host.instances.empty()) {
  }
  EXPECT_EQ(Executed(), resumed);
  EXPECT_EQ(host.cells[2000], 1) << "[inc] ran again";

  load(saved);
  ASSERT_TRUE(host.Step());
  ASSERT_TRUE(host.Step());
  ASSERT_EQ(Executed(), (Lines{"mode(nobreak|nowait)", "(A)"}));
  buffer_io again;
  host.Save(again);
  EXPECT_EQ(bytes_of(again), bytes_of(saved));
  load(again);
  while (host.Step() || !host.instances.empty()) {
  }
  EXPECT_EQ(Executed(), resumed);
  EXPECT_EQ(host.cells[2000], 1);
}

TEST_F(Host, ALongNameIsSavedCutTo255Bytes) {
  const std::string name(300, 'n'), cut(255, 'n');
  host.sources = {{name, ".hook"}, {cut, ".rec cut"}};
  buffer_io saved;
  hook().execute = [&](ScriptCommand::Instance&, ScriptCommand::Param&) { host.Save(saved); };
  host.Call(name);
  host.Step();
  EXPECT_EQ(bytes_of(saved), std::string("\1\0\0\0\xFF", 5) + cut + std::string(8, '\0'));
  saved.seek(0);
  host.Load(saved);
  EXPECT_EQ(Names(), Lines{cut});
}

// The running stack stays as it was: the game goes on where it stood.
TEST_F(Host, DamagedSaveDataIsRefusedAndLeavesTheRunningStack) {
  host.sources = {{"a", ".rec a\n.rec b"}};
  const std::string cases[] = {
      std::string("\1\0\0", 3),                          // short count
      std::string("\xFF\xFF\xFF\x7F", 4),                // a count far beyond the data
      std::string("\2\0\0\0\1a\0\0\0\0\0\0\0\0", 14),    // the second entry is missing
      std::string("\1\0\0\0\x20" "a", 6) + std::string(8, '\0'),       // a cut name
      std::string("\1\0\0\0\1a\0\0\0\0\5\0\0\0", 14),    // a record with a missing stack
  };
  for (const auto& bytes : cases) {
    host.Jump("a");
    const ScriptCode* running = &host.instances[0]->code;
    memory_in in(bytes.data(), int32_t(bytes.size()));
    EXPECT_EQ(message_of([&] { host.Load(in); }), "セーブデータが壊れている");
    EXPECT_EQ(Names(), Lines{"a"});
    EXPECT_EQ(&host.instances[0]->code, running);
  }
  // A script that is gone leaves no half-restored stack either.
  host.Jump("a");
  host.Call("a");
  const std::string gone = std::string("\2\0\0\0\1a\0\0\0\0\0\0\0\0\1z\0\0\0\0\0\0\0\0", 24);
  memory_in in(gone.data(), int32_t(gone.size()));
  EXPECT_EQ(message_of([&] { host.Load(in); }), "ロードエラー");
  EXPECT_EQ(Names(), (Lines{"a", "a"}));
}

// A story that calls itself without end stops with an error, whether it
// calls its own script or a subroutine: calls when the stack's memory
// reaches its bound, subroutines at a return stack of 1 MiB. Recursions far
// deeper than a story makes run to their end. Saved data deeper than either
// bound is refused and the running stack stays.
TEST_F(Host, CallsAndSubroutinesNestUpToTheirBound) {
  host.sources = {{"self", ".call self"}, {"sub", ".gosub s\n.sub s\n.gosub s\n.end"}};
  host.Jump("self");
  const size_t one_level = host.StackBytes();
  // The failure with the story's place of it.
  const std::string none = message_of([] {});
  const auto step = [&] {
    try {
      host.Step();
    } catch (const std::exception& e) {
      return error_chain(e);
    }
    return none;
  };
  std::string failure = none;
  for (size_t i = 0; i < 2 * Script::kMaxStackBytes / one_level && failure == none; ++i) failure = step();
  const size_t depth = host.instances.size();
  EXPECT_EQ(failure, strformat("run error: self[1]: スクリプトの呼び出しが深すぎる（%zu 段、上限 16 MiB）：self から self",
                               depth));
  EXPECT_EQ(host.loaded, Lines{"self"}) << "a recursion compiles once";
  EXPECT_LE(host.StackBytes(), Script::kMaxStackBytes);
  EXPECT_GT(host.StackBytes() + one_level, Script::kMaxStackBytes);
  EXPECT_GT(depth, 10000u);

  host.Jump("sub");
  failure = none;
  for (size_t i = 0; i < 2 * ScriptState::kMaxGosubDepth && failure == none; ++i) failure = step();
  EXPECT_EQ(failure, strformat("run error: sub[3]: サブルーチンが深すぎる（%zu 段）", ScriptState::kMaxGosubDepth));
  EXPECT_EQ(host.instances.back()->return_stack.size(), ScriptState::kMaxGosubDepth);
  EXPECT_EQ(ScriptState::kMaxGosubDepth * sizeof(uint32_t), size_t{1} << 20);

  // Deep recursions of both kinds, and subroutines exactly at their bound
  // in the deepest script: everything returns.
  for (const auto& [calls, subs] : {std::pair<size_t, size_t>{300, 1500}, {5000, ScriptState::kMaxGosubDepth}}) {
    SCOPED_TRACE(calls);
    const std::string c = std::to_string(calls), g = std::to_string(subs);
    host.sources = {{"down", "?count = count + 1\n.call down if count < " + c + "\n.goto bottom if count == " + c +
                                 "\n.return\n#bottom\n?count = 0\n.gosub s\n.rec bottom\n?count = -1\n"
                                 ".return\n.sub s\n?count = count + 1\n.rec deepest if count == " + g +
                                 "\n.gosub s if count < " + g + "\n.end"}};
    records().clear();
    std::fill(host.cells.begin(), host.cells.end(), 0);
    host.Jump("down");
    size_t highest = 0;
    while (host.Step() || !host.instances.empty()) highest = std::max(highest, host.instances.size());
    EXPECT_EQ(highest, calls);
    EXPECT_EQ(Executed(), (Lines{"rec(deepest)", "rec(bottom)"}));
  }

  // Saved stacks one deeper than either bound.
  host.sources = {{"a", ".rec a"}};
  host.Jump("a");
  const size_t levels = Script::kMaxStackBytes / host.StackBytes() + 1;
  buffer_io deep_calls, deep_subs;
  write_le32(deep_calls, static_cast<uint32_t>(levels));
  for (size_t i = 0; i < levels; ++i) deep_calls.write("\1a\0\0\0\0\0\0\0\0", 10);
  deep_subs.write("\1\0\0\0\1a\0\0\0\0", 10);
  write_le32(deep_subs, ScriptState::kMaxGosubDepth + 1);
  for (size_t i = 0; i <= ScriptState::kMaxGosubDepth; ++i) write_le32(deep_subs, 0);
  const std::pair<buffer_io*, const char*> saves[] = {{&deep_calls, "スクリプトの呼び出しが深すぎる"},
                                                      {&deep_subs, "セーブデータが壊れている"}};
  for (const auto& [saved, message] : saves) {
    host.Jump("a");
    saved->seek(0);
    const std::string refused = message_of([&] { host.Load(*saved); });
    EXPECT_NE(refused.find(message), std::string::npos) << refused;
    EXPECT_EQ(Names(), Lines{"a"});
  }
}

// A command may run a nested loop of steps (as the game's script evaluation
// does); a load inside it replaces the instance whose command is still
// running, which the host keeps until that slice ends.
TEST_F(Host, NestedStepsInsideACommand) {
  host.sources = {{"outer", ".hook\n.rec after"}, {"inner", ".rec inner"}, {"leaver", ".load x"},
                  {"x", ".rec x"}};
  std::string nested = "inner";
  std::vector<int32_t> results;
  hook().execute = [&](ScriptCommand::Instance& instance, ScriptCommand::Param&) {
    instance.Call(nested);
    while (host.Step()) {
    }
    instance.SetResult(7);
    results.push_back(instance.GetResult());
  };
  host.Jump("outer");
  while (host.Step() || !host.instances.empty()) {
  }
  EXPECT_EQ(Executed(), (Lines{"hook()", "rec(inner)", "rec(after)"}));

  records().clear();
  nested = "leaver";
  host.Jump("outer");
  // The hook ran "leaver", which loaded "x" in place of everything; the
  // nested loop ran "x" to its end.
  EXPECT_TRUE(host.Step());
  EXPECT_TRUE(host.instances.empty());
  EXPECT_EQ(host.CodeBytes(), 0u);
  EXPECT_EQ(Executed(), (Lines{"hook()", "rec(x)"}));
  EXPECT_EQ(results, (std::vector<int32_t>{7, 7}));
}

// A command that replaces the running stack (a "load", a state load, a reset
// through the host) still returns through its instance, which must still be
// able to read its own code then: the instance keeps that code alive.
TEST_F(Host, AnInstanceKeepsItsCodeAfterACommandReplacesTheStack) {
  host.sources = {{"a", "#mark\n.hook\n.rec after"}, {"x", ".rec x"}};
  buffer_io saved;
  host.Call("x");
  host.Save(saved);
  const std::function<void(ScriptCommand::Instance&)> replacements[] = {
      [](ScriptCommand::Instance& i) { i.Jump("x"); },  // what "load" does
      [&](ScriptCommand::Instance&) { host.Jump("x"); },  // a reset
      [&](ScriptCommand::Instance&) {                    // a state load
        saved.seek(0);
        host.Load(saved);
      },
  };
  for (const auto& replace : replacements) {
    host.Jump("a");
    const size_t words = host.instances.back()->words.size();
    std::vector<std::string> read;
    hook().execute = [&](ScriptCommand::Instance& i, ScriptCommand::Param&) {
      replace(i);
      const ScriptState& running = static_cast<ScriptState&>(i);
      EXPECT_EQ(running.words.size(), words);
      EXPECT_EQ(running.code.labels.count("mark"), 1u);
      for (const std::string& s : running.strings) read.push_back(s);
    };
    EXPECT_TRUE(host.Step());
    EXPECT_EQ(Names(), Lines{"x"});
    EXPECT_EQ(read, Lines{"after"});
  }
}
