// The command hash and registry, and Params through the byte code.
#include "storyscript/command.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/error.h"
#include "storyscript/script_coder.h"
#include "storyscript/script_state.h"
#include "tests/storyscript/runner.h"
#include "tests/support/fake_host.h"

using namespace storytest;

namespace {

// Does nothing; it only holds names in the registry.
class Plain : public ScriptCommand {
public:
  void Compile(Context&, const Arg&) override {}
  void Execute(Instance&, Param&) override {}
};

// Counts the commands of its kind alive, to see what the registry keeps.
class Counted : public Plain {
public:
  // alive counts constructions minus destructions, so it shows whether the registry keeps or drops
  // a command it built.
  Counted() { ++alive; }
  ~Counted() { --alive; }
  static inline int alive = 0;
};

}  // namespace

// The hash is h = h * 37 + byte modulo 2^32, with bytes unsigned: "ab" is 97 * 37 + 98 = 3687, and
// the bytes 130 and 160 give 130 * 37 + 160 = 4970. Both forms stop at an embedded NUL, so
// "ab\0cd" hashes as "ab".
TEST(CommandHash, KnownValues) {
  const struct {
    std::string name;
    uint32_t hash;
  } cases[] = {
      {"", 0},
      {"a", 97},
      {"ab", 3687},
      {"call", 5151544},
      {"abcdefghij", 2585489099u},  // wrapped modulo 2^32
      {"\x82\xA0", 4970},           // bytes count unsigned
      {std::string("ab\0cd", 5), 3687},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(command_hash_string(c.name), c.hash) << c.name;
    EXPECT_EQ(command_hash(c.name.c_str()), c.hash) << c.name;
  }
}

TEST(CommandRegistry, FirstRegistrationStaysAndALaterOneIsLogged) {
  // These are static so the registry's pointers outlive the test. A refused registration still
  // sets the command's hash; the first holder keeps the name and one message is logged.
  static Plain first, second, same_hash_name;
  register_command("registry-dup", &first);
  second.hash = 0;
  register_command("registry-dup", &second);
  EXPECT_EQ(find_command("registry-dup"), &first);
  EXPECT_EQ(second.hash, command_hash("registry-dup"));  // set although refused
  EXPECT_EQ(find_command_by_hash(command_hash("registry-dup")), &first);
  auto log = log_messages();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "「registry-dup」は定義済みコマンド");
}

TEST(CommandRegistry, UnregisteringFreesTheNameOnlyForItsOwnHolder) {
  // unregister_command removes a name only when the table holds that very pointer. Neither the
  // refused "other" nor "never", which has the hash but was never registered, removes "held".
  // Removing twice does nothing, and registering again logs nothing new.
  static Plain held, other, never;
  register_command("registry-exit", &held);
  register_command("registry-exit", &other);  // refused: held keeps the name
  unregister_command(&other);
  EXPECT_EQ(find_command("registry-exit"), &held) << "a refused command frees nothing";
  never.hash = command_hash("registry-exit");
  unregister_command(&never);
  EXPECT_EQ(find_command("registry-exit"), &held);

  unregister_command(&held);
  EXPECT_EQ(command_table().count(command_hash("registry-exit")), 0u);
  unregister_command(&held);  // twice: nothing left to remove
  register_command("registry-exit", &held);  // a second start-up
  EXPECT_EQ(find_command("registry-exit"), &held);
  EXPECT_EQ(log_messages(), std::vector<std::string>({"「registry-exit」は定義済みコマンド"}));
}

// register_kept_command builds its own command, and a refused one is destroyed at once, so only
// one Counted lives. unregister_kept_command leaves a name whose holder it did not build, destroys
// its own, and lets the name be registered afresh. The holder is removed at the end so the name is
// free again.
TEST(CommandRegistry, KeptCommandsLiveFromRegistrationToTheirUnregistering) {
  static Plain holder;
  register_command("kept-taken", &holder);
  register_kept_command<Counted>("kept-a");
  register_kept_command<Counted>("kept-taken");  // refused: dropped at once
  EXPECT_EQ(Counted::alive, 1);
  EXPECT_EQ(find_command("kept-taken"), &holder);
  ScriptCommand* const kept = find_command("kept-a");
  EXPECT_NE(dynamic_cast<Counted*>(kept), nullptr);

  unregister_kept_command("kept-taken");  // not kept: the holder stays
  EXPECT_EQ(find_command("kept-taken"), &holder);
  unregister_kept_command("kept-a");
  EXPECT_EQ(Counted::alive, 0);
  EXPECT_EQ(command_table().count(command_hash("kept-a")), 0u);
  unregister_kept_command("kept-a");  // twice: nothing left

  register_kept_command<Counted>("kept-a");  // a second start-up
  EXPECT_EQ(Counted::alive, 1);
  unregister_kept_command("kept-a");
  unregister_command(&holder);
  EXPECT_EQ(log_messages(), std::vector<std::string>({"「kept-taken」は定義済みコマンド"}));
}

TEST(CommandRegistry, UnregisteredHashIsFatal) {
  // An unknown hash or name throws. By name, the message quotes the name unless it is empty. After
  // flush_error_log the second plain message shows only as a repeat count.
  EXPECT_EQ(message_of([] { find_command_by_hash(0xDEADBEEF); }), "未定義のコマンド");
  // By name, the word is named: a misspelt command is found at once.
  EXPECT_EQ(message_of([] { find_command("never-registered"); }), "未定義のコマンド「never-registered」");
  EXPECT_EQ(message_of([] { find_command(""); }), "未定義のコマンド");
  flush_error_log();
  EXPECT_EQ(log_messages(), std::vector<std::string>({"未定義のコマンド", "未定義のコマンド「never-registered」",
                                                      "repeated 1 times: 未定義のコマンド"}));
}

// A field is named only through its declaration: no string reaches a Param.
template <class P>
concept ReachedByName = requires(P p, std::string name) { p["x"]; } || requires(P p, std::string name) {
  p.Get(name);
} || requires(P p, std::string name) { p.Set(name, 0); };
// The concept holds if Param takes a string through operator[], Get or Set, so the build fails if
// any of these appears.
static_assert(!ReachedByName<ScriptCommand::Param>);

// Reading an absent field gives 0 or "" and inserts nothing: p keeps its single entry.
TEST(CommandParam, AnAbsentFieldReadsAsZeroAndEmptyWithoutBeingAdded) {
  constexpr ScriptCommand::Number x_number{"x"}, a{"a"};
  constexpr ScriptCommand::Text x_text{"x"};
  const ScriptCommand::Param empty;
  EXPECT_EQ(empty.Get(x_number), 0);
  EXPECT_EQ(empty.Get(x_text), "");
  ScriptCommand::Param p;
  p.Set(a, 3);
  EXPECT_EQ(p.Get(x_number), 0);
  EXPECT_EQ(p.entries.size(), 1u);
  // Names are hashed as the byte code stores them.
  EXPECT_EQ(p.entries[97].number, 3);
  static_assert(ScriptCommand::Number{"a"}.hash == 97);
  static_assert(ScriptCommand::Text{"ab"}.hash == 97 * 37 + 98);
}

// A list's fields hash as their names with the decimal index appended.
TEST(CommandParam, ListFieldsHashAsTheirWrittenNames) {
  // Element i hashes as the list's name followed by the decimal i, so a list named "" uses the
  // bare digits, up to the largest uint32_t.
  constexpr ScriptCommand::FieldList<std::string> words{""}, items{"i"};
  for (uint32_t i : {0u, 1u, 9u, 10u, 123u, 4294967295u}) {
    EXPECT_EQ(words[i].hash, command_hash_string(std::to_string(i))) << i;
    EXPECT_EQ(items[i].hash, command_hash_string("i" + std::to_string(i))) << i;
  }
  static_assert(ScriptCommand::FieldList<int32_t>{"id"}[12].hash == command_hash("id12"));
}

// A Param written by the writer and rebuilt by the machine, as one command
// instruction would carry it.
class ParamTravel : public testing::Test {
protected:
  void SetUp() override { reset_test_commands(); }
  // A param with bytes goes through EmitData and any other through EmitCommand, both under the
  // hook's hash. The run must end exactly at the last word, with one record.
  Record Travel(ScriptCommand::Param& param) {
    ScriptCode code;
    ScriptCoder coder(code);
    if (param.size() > 0) coder.EmitData(hook().hash, param);
    else coder.EmitCommand(hook().hash, param);
    words = code.code.size();
    FakeHost host;
    TestState state(host, std::make_shared<ScriptCode>(std::move(code)));
    EXPECT_TRUE(state.Run());
    EXPECT_EQ(state.pc, words);
    EXPECT_EQ(records().size(), 1u);
    return records().empty() ? Record() : records().back();
  }
  size_t words = 0;
};

// Words: COM and hash, plus 2 number pairs (both, neg) and 1 text pair of 2 words each, 8 in all.
// The "zero" fields are not written.
TEST_F(ParamTravel, EntriesTravelByNameHashWhenThereAreNoBytes) {
  ScriptCommand::Param param;
  param.Set(ScriptCommand::Number{"zero"}, 0);  // number 0, empty text: does not travel
  param.Set(ScriptCommand::Text{"zero"}, "");
  param.Set(ScriptCommand::Number{"both"}, 5);
  param.Set(ScriptCommand::Text{"both"}, "x");
  param.Set(ScriptCommand::Number{"neg"}, -1);
  Record r = Travel(param);
  EXPECT_EQ(words, 2u + 2 * 2 + 2 * 1);
  EXPECT_EQ(r.entries.size(), 2u);
  EXPECT_EQ(r.number("both"), 5);
  EXPECT_EQ(r.text("both"), "x");
  EXPECT_EQ(r.number("neg"), -1);
  EXPECT_EQ(r.number("zero"), 0);
  EXPECT_EQ(r.text("zero"), "");
  EXPECT_EQ(r.bytes, "");
}

// A param whose only field is 0 has no bytes, so it goes through EmitCommand as COM and hash
// alone.
TEST_F(ParamTravel, AnEmptyParamIsTwoWordsAndArrivesEmpty) {
  ScriptCommand::Param param;
  param.Set(ScriptCommand::Number{"only"}, 0);
  Record r = Travel(param);
  EXPECT_EQ(words, 2u);
  EXPECT_TRUE(r.entries.empty());
  EXPECT_EQ(r.bytes, "");
}

// The words are CODE, the hash and one per four bytes rounded up: 1 or 4 bytes take 3 words, 5
// take 4 and 17 take 7. Fields set beside the bytes never arrive.
TEST_F(ParamTravel, BytesTravelAloneAndArrivePositionedAtZero) {
  const struct {
    std::string bytes;
    size_t words;
  } cases[] = {
      {"\x07", 3},
      {"abcd", 3},
      {std::string("ab\0de", 5), 4},
      {"0123456789abcdefg", 7},
  };
  for (const auto& c : cases) {
    records().clear();
    ScriptCommand::Param param;
    param.write(c.bytes.data(), int32_t(c.bytes.size()));
    param.Set(ScriptCommand::Number{"lost"}, 9);
    param.Set(ScriptCommand::Text{"lost"}, "t");
    Record r = Travel(param);
    EXPECT_EQ(words, c.words) << c.bytes;
    EXPECT_EQ(r.bytes, c.bytes);
    EXPECT_EQ(r.position, 0);
    EXPECT_TRUE(r.entries.empty());
  }
}
