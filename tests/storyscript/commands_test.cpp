// The commands "call" and "load".
#include "storyscript/script_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "storyscript/script.h"
#include "storyscript/script_compiler.h"
#include "tests/support/fake_host.h"
#include "tests/support/units.h"

using namespace storytest;

namespace {

class CallLoad : public testing::Test {
protected:
  // Cell 2000 holds the loop counter n used below.
  void SetUp() override {
    reset_test_commands();
    host.Var("n", 2000);
  }
  // The text parameters of the script's first instruction.
  std::map<std::string, std::string> Texts(const std::string& source) {
    ScriptCode code;
    compile_script(host, code, "t", source);
    std::map<std::string, std::string> out;
    const uint32_t n = code_word::b(code.code.at(0)), m = code_word::c(code.code[0]);
    EXPECT_EQ(n, 0u);
    for (uint32_t i = 0; i < m; ++i) {
      const uint32_t hash = code.code.at(2 + 2 * i), index = code.code.at(3 + 2 * i);
      for (const char* name : {"file", "tag"})
        if (hash == command_hash(name)) out[name] = code.strings.at(index);
    }
    return out;
  }
  // The host's instances in stored order; after a call the callee comes last.
  std::vector<std::string> Names() {
    std::vector<std::string> out;
    for (auto& i : host.instances) out.push_back(i->name);
    return out;
  }
  // Keeps stepping while Step reports progress or any instance is left.
  void RunAll() {
    while (host.Step() || !host.instances.empty()) {
    }
  }
  // The first word of each record, or its command name when it has no words.
  std::vector<std::string> Executed() {
    std::vector<std::string> out;
    for (const Record& r : records()) out.push_back(r.words().empty() ? r.command : r.words()[0]);
    return out;
  }
  // "call" and "load", through their unit.
  test::Units commands_{kScriptCommandsUnit};
  // Declared after commands_, so the host is destroyed before the unit.
  FakeHost host;
};

using Texts_ = std::map<std::string, std::string>;
using Lines = std::vector<std::string>;

}  // namespace

// .call splits its first word at the first '#': the file is before it and the tag is the rest,
// later '#' included. An empty part is not written, and extra words are ignored. .load takes the
// whole first word as its file. ".call a" is 4 words: COM, hash and one text pair.
TEST_F(CallLoad, WordsBecomeFileAndTag) {
  const struct {
    const char* source;
    Texts_ texts;
  } cases[] = {
      {".call a", {{"file", "a"}}},
      {".call a#b#c", {{"file", "a"}, {"tag", "b#c"}}},
      {".call a b", {{"file", "a"}}},
      {".call #b", {{"tag", "b"}}},
      {".call", {}},
      {".call a#", {{"file", "a"}}},
      {".load x", {{"file", "x"}}},
      {".load x y", {{"file", "x"}}},
      {".load x#y", {{"file", "x#y"}}},
      {".call \x83\x5C#\x95\x5C", {{"file", "\x83\x5C"}, {"tag", "\x95\x5C"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(Texts(c.source), c.texts) << c.source;
  ScriptCode code;
  compile_script(host, code, "t", ".call a");
  EXPECT_EQ(code.code.size(), 4u);
  EXPECT_EQ(code.code[1], command_hash("call"));
}

TEST_F(CallLoad, CallRunsAScriptOnTopAndTheCallerGoesOnAfterIt) {
  host.sources = {{"main", ".rec m1\n.call a\n.rec m2"}, {"a", ".rec a1"}};
  host.Jump("main");
  // The first step runs ".rec m1"; the second runs .call, which puts "a" above "main".
  host.Step();
  host.Step();
  EXPECT_EQ(Names(), (Lines{"main", "a"}));
  RunAll();
  EXPECT_EQ(Executed(), (Lines{"m1", "a1", "m2"}));
}

TEST_F(CallLoad, TheTagNamesALabelOfTheCallerWhereItGoesOnAfterwards) {
  host.sources = {{"main", ".call a#after\n.rec skipped\n#after\n.rec after"}, {"a", ".rec a1"},
                  {"bad", "; no label\ntext\n\n.call a#nowhere\n.rec m2"}};
  host.Jump("main");
  RunAll();
  EXPECT_EQ(Executed(), (Lines{"a1", "after"}));

  host.Jump("bad");
  host.Step();  // the text
  // The failure of a running command is said with its script and line.
  EXPECT_EQ(message_of([&] { host.Step(); }), "run error: bad[4]");
  // The unknown label is logged first, then the located run error.
  EXPECT_EQ(log_messages(), (Lines{"未定義のラベル「nowhere」", "run error: bad[4]"}));
  EXPECT_EQ(Names(), (Lines{"bad", "a"}));  // raised after the call
}

TEST_F(CallLoad, LoadHandsOverForGood) {
  host.sources = {{"main", ".call a\n.rec never"}, {"a", ".load x y\n.rec never"}, {"x", ".rec x1"}};
  host.Jump("main");
  // The second step runs .load inside "a", which replaces the whole stack with "x".
  host.Step();
  host.Step();
  EXPECT_EQ(Names(), (Lines{"x"}));
  EXPECT_EQ(host.CodeBytes(), host.instances[0]->code.Bytes());
  RunAll();
  EXPECT_EQ(Executed(), (Lines{"x1"}));
}

// A hub that calls a chapter again and again holds one copy of its code at
// a time: each goes when the call returns.
TEST_F(CallLoad, ACallInALoopCompilesEveryTimeAndReleasesEachCode) {
  // Each hook run inside "a" keeps a weak pointer to a's code and counts the pointers still alive.
  // It counts 1 every time, because each earlier copy is already gone; the last hook, in main,
  // counts 0. "a" is loaded once per call, three times.
  host.sources = {{"main", "?n = 0\n.loop\n.call a\n?n = n + 1\n.break if n == 3\n.end\n.hook"},
                  {"a", ".rec a\n.hook"}};
  std::vector<std::weak_ptr<Script::Code>> seen;
  std::vector<size_t> alive;
  hook().execute = [&](ScriptCommand::Instance&, ScriptCommand::Param&) {
    if (auto code = host.CodeOnStack("a")) seen.push_back(code);
    alive.push_back(static_cast<size_t>(std::count_if(seen.begin(), seen.end(), [](auto& c) { return !c.expired(); })));
  };
  host.Jump("main");
  RunAll();
  EXPECT_EQ(Executed(), (Lines{"a", "hook", "a", "hook", "a", "hook", "hook"}));
  EXPECT_EQ(alive, (std::vector<size_t>{1, 1, 1, 0}));
  EXPECT_EQ(host.loaded, (Lines{"main", "a", "a", "a"}));
}

TEST_F(CallLoad, FailuresLeaveTheCallerOrAnEmptyHost) {
  host.sources = {{"call", ".call #b\n.rec next"}, {"load", ".rec l\n.load missing"}};
  host.Jump("call");
  // ".call #b" names no file, so the load fails on the empty name and "call" stays alone on the
  // stack.
  EXPECT_EQ(message_of([&] { host.Step(); }), "run error: call[1]");
  EXPECT_EQ(host.loaded.back(), "");
  EXPECT_EQ(Names(), Lines{"call"});
  host.Jump("load");
  host.Step();
  // The jump emptied the stack before it failed: the place is still named.
  EXPECT_EQ(message_of([&] { host.Step(); }), "run error: load[2]");
  EXPECT_TRUE(host.instances.empty());
  EXPECT_EQ(log_messages(),
            (Lines{"ロードエラー", "run error: call[1]", "repeated 1 times: ロードエラー", "run error: load[2]"}));
}
