// The virtual machine: arithmetic, operands and where a slice ends.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "foundation/memory_stream.h"
#include "storyscript/script_state.h"
#include "tests/storyscript/runner.h"
#include "tests/support/fake_host.h"

using namespace storytest;
using namespace code_word;

namespace {

// W builds a three-operand word through make_op: the opcode, the result register r, and operands b
// and c, each naming a register below 128 or a pool entry from 128 up.
uint32_t W(uint32_t op, uint32_t r, uint32_t b, uint32_t c) { return make_op(op, r, b, c); }
// A builds an address-form word through make_addr: the opcode, one register and one immediate,
// used here as a variable id, a jump or call target, or a data-block length.
uint32_t A(uint32_t op, uint32_t r, uint32_t imm) { return make_addr(op, r, imm); }

// Every state built here shares one ScriptCode through held, and code is a reference into it, so a
// test may fill numbers, strings or labels after Make and the running state still sees them.
class Machine : public testing::Test {
protected:
  void SetUp() override { reset_test_commands(); }
  // Resetting state destroys the previous instance, so a TestState& from an earlier Make must not
  // be used after the next one.
  TestState& Make(std::vector<uint32_t> words) {
    code.code = std::move(words);
    state = std::make_unique<TestState>(host, held);
    return *state;
  }
  FakeHost host;
  std::shared_ptr<ScriptCode> held = std::make_shared<ScriptCode>();
  ScriptCode& code = *held;
  std::unique_ptr<TestState> state;
};

}  // namespace

// Each case runs one instruction, r3 = r1 op r2. For example, ADD of INT_MAX and 1 wraps to
// INT_MIN, DIV -7 by 2 gives -3 (toward zero), and MOD INT_MIN by 3 gives -2 because INT_MIN = 3 ×
// -715827882 - 2. The logical ops give only 0 or 1.
TEST_F(Machine, ArithmeticWrapsTruncatesAndKeepsTheSignOfTheDividend) {
  const struct {
    uint32_t op;
    int32_t x, y, expected;
  } cases[] = {
      {opcode::MOVE, 42, 0, 42},
      {opcode::NEG, 5, 0, -5},
      {opcode::NEG, INT_MIN, 0, INT_MIN},
      {opcode::NOT, 0, 0, 1},
      {opcode::NOT, -7, 0, 0},
      {opcode::ADD, INT_MAX, 1, INT_MIN},
      {opcode::SUB, INT_MIN, 1, INT_MAX},
      {opcode::MUL, 65536, 65536, 0},
      {opcode::MUL, INT_MAX, 2, -2},
      {opcode::MUL, -3, 7, -21},
      {opcode::DIV, -7, 2, -3},
      {opcode::DIV, 7, -2, -3},
      {opcode::DIV, INT_MIN, 1, INT_MIN},
      {opcode::MOD, -7, 2, -1},
      {opcode::MOD, 7, -2, 1},
      {opcode::MOD, INT_MIN, 3, -2},
      {opcode::EQ, 3, 3, 1},
      {opcode::EQ, 3, 4, 0},
      {opcode::NE, 3, 4, 1},
      {opcode::LT, -1, 1, 1},  // signed
      {opcode::LT, 1, 1, 0},
      {opcode::LE, 1, 1, 1},
      {opcode::LE, 2, 1, 0},
      {opcode::OR, 0, 0, 0},
      {opcode::OR, 0, -5, 1},
      {opcode::AND, 2, 3, 1},
      {opcode::AND, 2, 0, 0},
      {opcode::XOR, 2, 3, 0},
      {opcode::XOR, 0, -1, 1},
      {opcode::NOP, 1, 2, 99},
      {opcode::NOP21, 1, 2, 99},
  };
  for (const auto& c : cases) {
    TestState& s = Make({W(c.op, 3, 1, 2)});
    s.registers[1] = c.x;
    s.registers[2] = c.y;
    // The 99 shows that NOP and NOP21 leave the result register untouched.
    s.registers[3] = 99;
    // A single non-ending instruction runs on past the last word, so Run returns false rather than
    // stopping at a slice end.
    EXPECT_FALSE(s.Run());  // ran on to the end
    EXPECT_EQ(s.registers[3], c.expected) << "op " << c.op << " " << c.x << ", " << c.y;
  }
}

TEST_F(Machine, DivisionFaultsAreCheckedBeforeDividing) {
  const struct {
    uint32_t op;
    int32_t x, y;
    const char* message;
  } cases[] = {
      {opcode::DIV, 5, 0, "ゼロ除算"},
      {opcode::MOD, 5, 0, "ゼロ除算"},
      {opcode::DIV, 0, 0, "ゼロ除算"},
      {opcode::DIV, INT_MIN, -1, "オーバーフロー"},
      {opcode::MOD, INT_MIN, -1, "オーバーフロー"},
  };
  for (const auto& c : cases) {
    // The fault sits at index 1 between a NOP and a MOVE that would load 77 into r4. The checks
    // below show the raise leaves pc already advanced, current_pc on the faulting word, r3
    // unwritten and the MOVE not run.
    TestState& s = Make({W(opcode::NOP, 0, 0, 0), W(c.op, 3, 1, 2), W(opcode::MOVE, 4, pool(0), 0)});
    code.numbers = {77};
    s.registers[1] = c.x;
    s.registers[2] = c.y;
    s.registers[3] = 11;
    EXPECT_EQ(message_of([&] { s.Run(); }), c.message);
    EXPECT_EQ(s.pc, 2u);  // past the faulting instruction
    EXPECT_EQ(s.current_pc, 1u);
    EXPECT_EQ(s.registers[3], 11);
    EXPECT_EQ(s.registers[4], 0);
  }
}

// Pool operands start at 128. With three numbers, pool(3) (131) and 1023 lie past the pool and
// read as 0, while 127 is still a register, here 0. The row {pool(2), 5} gives 30 + 7 = 37.
TEST_F(Machine, OperandsNameRegistersOrPoolEntriesAndReadZeroBeyondThePool) {
  code.numbers = {10, -20, 30};
  const struct {
    uint32_t b, c;
    int32_t expected;
  } cases[] = {
      {pool(0), pool(1), -10},
      {pool(2), 5, 37},        // register 5 holds 7
      {pool(3), pool(0), 10},  // 128 + pool size reads 0 as b...
      {pool(0), pool(3), 10},  // ...and as c
      {1023, 1023, 0},
      {127, pool(2), 30},
  };
  for (const auto& c : cases) {
    // The pool is copied around Make and put back, so every case adds against the same three
    // entries.
    auto numbers = code.numbers;
    TestState& s = Make({W(opcode::ADD, 0, c.b, c.c)});
    code.numbers = numbers;
    s.registers[5] = 7;
    s.Run();
    EXPECT_EQ(s.registers[0], c.expected) << c.b << ", " << c.c;
  }
}

// Every command, variable access, jump, call and return ends the slice, taken
// or not; arithmetic and skips run on. The word after each instruction would
// set register 9 if it ran in the same slice.
TEST_F(Machine, WhichInstructionsEndTheSlice) {
  // With numbers = {1}, this sets r9 to 1 only when the slice runs past the instruction under
  // test.
  const uint32_t marker = W(opcode::MOVE, 9, pool(0), 0);
  const struct {
    std::vector<uint32_t> words;
    int32_t r0;
    bool ends;
    // The expected pc after the slice. A command also consumes its hash word (2). Taken jumps and
    // calls land on 50, past the code. Untaken ones stop at 1 with the marker not yet run. RET
    // with an empty stack moves to 2, the length of the code.
    uint32_t pc;
  } cases[] = {
      {{W(opcode::COM, 0, 0, 0), hook().hash}, 0, true, 2},
      {{A(opcode::CODE, 0, 0), hook().hash}, 0, true, 2},
      {{A(opcode::LOAD, 0, 5)}, 0, true, 1},
      {{A(opcode::SAVE, 0, 5)}, 0, true, 1},
      {{A(opcode::JP, 0, 1)}, 0, true, 1},
      {{A(opcode::JPZ, 0, 50)}, 0, true, 50},
      {{A(opcode::JPZ, 0, 50)}, 1, true, 1},
      {{A(opcode::JPNZ, 0, 50)}, 1, true, 50},
      {{A(opcode::JPNZ, 0, 50)}, 0, true, 1},
      {{A(opcode::CO, 0, 50)}, 0, true, 50},
      {{A(opcode::COZ, 0, 50)}, 0, true, 50},
      {{A(opcode::COZ, 0, 50)}, 1, true, 1},
      {{A(opcode::CONZ, 0, 50)}, 1, true, 50},
      {{A(opcode::CONZ, 0, 50)}, 0, true, 1},
      {{A(opcode::RET, 0, 0)}, 0, true, 2},  // empty return stack: the end of the code
      {{A(opcode::END31, 0, 0)}, 0, true, 1},
      {{W(opcode::NOP, 0, 0, 0)}, 0, false, 2},
      {{W(opcode::NOP21, 0, 0, 0)}, 0, false, 2},
      {{W(opcode::ADD, 1, 0, 0)}, 0, false, 2},
      {{W(opcode::IFZ, 0, 0, 0)}, 0, false, 2},
      {{W(opcode::IFNZ, 0, 0, 0)}, 0, false, 2},
      {{W(opcode::IFEQ, 0, 0, 0)}, 0, false, 2},
  };
  for (const auto& c : cases) {
    auto words = c.words;
    words.push_back(marker);
    code.numbers = {1};
    TestState& s = Make(words);
    s.registers[0] = c.r0;
    if (c.ends) {
      // An ending instruction makes Run return true and leaves the marker unexecuted.
      EXPECT_TRUE(s.Run()) << "op " << op(c.words[0]);
      EXPECT_EQ(s.registers[9], 0) << "op " << op(c.words[0]);
    } else {
      EXPECT_FALSE(s.Run()) << "op " << op(c.words[0]);
      EXPECT_EQ(s.registers[9], 1) << "op " << op(c.words[0]);
    }
    EXPECT_EQ(s.pc, c.pc) << "op " << op(c.words[0]);
  }
  // Exactly one LOAD case and one SAVE case exist, so each reached the host once.
  EXPECT_EQ(host.loads, 1);
  EXPECT_EQ(host.stores, 1);
}

TEST_F(Machine, VariablesGoThroughTheOwnerWithTheirTwentyBitId) {
  // Each variable access ends a slice, so each Run below performs one. 0xFFFFF is the largest id
  // that fits in twenty bits.
  TestState& s = Make({A(opcode::LOAD, 3, 12), A(opcode::SAVE, 3, 13), A(opcode::LOAD, 4, 0xFFFFF)});
  host.cells[12] = -8;
  EXPECT_TRUE(s.Run());
  EXPECT_EQ(s.registers[3], -8);
  EXPECT_TRUE(s.Run());
  EXPECT_EQ(host.cells[13], -8);
  s.registers[4] = 5;
  EXPECT_TRUE(s.Run());
  EXPECT_EQ(s.registers[4], 0);  // the host reads 0 beyond its cells
}

TEST_F(Machine, SkipsCountWordsFromTheNextInstruction) {
  code.numbers = {1, 2};
  // r0 = 0: IFZ skips the two words of the first MOVE pair; IFEQ 0 matches r0.
  TestState& s = Make({W(opcode::IFZ, 0, 0, 2), W(opcode::MOVE, 1, pool(0), 0),
                   W(opcode::MOVE, 2, pool(0), 0), W(opcode::IFNZ, 0, 0, 1),
                   W(opcode::MOVE, 3, pool(1), 0), W(opcode::IFEQ, 0, 4, 0),
                   W(opcode::IFEQ, 0, 128 + 0, 1), W(opcode::MOVE, 5, pool(1), 0),
                   A(opcode::SAVE, 0, 1)});
  // Trace: IFZ sees r0 = 0 and skips words 1 and 2. IFNZ does not skip, so r3 = 2. IFEQ 0,4,0
  // compares r0 with r4 but skips zero words. IFEQ r0 against pool(0) fails, so r5 = 2. The SAVE
  // at 8 ends the slice with pc 9.
  EXPECT_TRUE(s.Run());
  EXPECT_EQ(s.registers[1], 0);
  EXPECT_EQ(s.registers[2], 0);
  EXPECT_EQ(s.registers[3], 2);   // IFNZ with r0 = 0 does not skip
  EXPECT_EQ(s.registers[5], 2);   // r0 (0) is not pool(0) (1)
  EXPECT_EQ(s.pc, 9u);
}

TEST_F(Machine, ASkipPastTheEndFinishesWithoutRunningMore) {
  // Skipping 1000 words from index 1 lands far past the two-word code.
  TestState& s = Make({W(opcode::IFZ, 0, 0, 1000), A(opcode::SAVE, 0, 1)});
  EXPECT_FALSE(s.Run());
  EXPECT_EQ(host.stores, 0);
  // Once finished, further Runs keep returning false without executing anything.
  EXPECT_FALSE(s.Run());
}

TEST_F(Machine, EndsOfAnInstance) {
  // With no code at all, the first Run already reports the end.
  EXPECT_FALSE(Make({}).Run());

  TestState& ret = Make({A(opcode::RET, 0, 0), A(opcode::SAVE, 0, 1)});
  EXPECT_TRUE(ret.Run());
  EXPECT_FALSE(ret.Run());

  // JP 2 targets the end of the two-word code, so the SAVE at 1 never runs.
  TestState& jp = Make({A(opcode::JP, 0, 2), A(opcode::SAVE, 0, 1)});
  EXPECT_TRUE(jp.Run());
  EXPECT_FALSE(jp.Run());
  EXPECT_EQ(host.stores, 0);
}

TEST_F(Machine, GosubAndReturnNest) {
  // 0: CO 3; 1: SAVE 1; 2: RET; 3: CO 5; 4: RET; 5: RET
  TestState& s = Make({A(opcode::CO, 0, 3), A(opcode::SAVE, 0, 1), A(opcode::RET, 0, 0),
                   A(opcode::CO, 0, 5), A(opcode::RET, 0, 0), A(opcode::RET, 0, 0)});
  std::vector<uint32_t> pcs;
  while (s.Run()) pcs.push_back(s.pc);
  // Trace: CO 3 pushes 1; CO 5 pushes 4; two RETs pop 4 then 1; SAVE runs at 1; the last RET finds
  // the stack empty and moves to 6, the code length, still ending that slice with true.
  EXPECT_EQ(pcs, (std::vector<uint32_t>{3, 5, 4, 1, 2, 6}));
  EXPECT_EQ(host.stores, 1);
}

TEST_F(Machine, CommandsGetTheirParametersAndTheInstance) {
  code.strings = {"first", "second"};
  const uint32_t n = command_hash("n"), t = command_hash("t");
  // Pairs in any order; a number and a text pair under one hash fill one entry,
  // a later pair overwrites the same field.
  TestState& s = Make({W(opcode::COM, 0, 2, 2), hook().hash, n, 5, t, uint32_t(-3), n, 0, t, 1,
                   W(opcode::MOVE, 1, 0, 0)});
  // The hook is set after Make. The command is looked up only when it executes.
  hook().execute = [](ScriptCommand::Instance& i, ScriptCommand::Param&) {
    EXPECT_EQ(i.GetResult(), 0);
    i.SetResult(17);
  };
  EXPECT_TRUE(s.Run());
  EXPECT_EQ(s.pc, 10u);
  ASSERT_EQ(records().size(), 1u);
  EXPECT_EQ(records()[0].number("t"), -3);
  EXPECT_EQ(records()[0].text("t"), "second");
  EXPECT_EQ(records()[0].number("n"), 5);
  EXPECT_EQ(records()[0].text("n"), "first");
  EXPECT_FALSE(s.Run());
  // MOVE 1,0 copies register 0, which the command's SetResult wrote.
  EXPECT_EQ(s.registers[1], 17);  // the result is register 0
}

TEST_F(Machine, GotoMovesToALabelOfItsOwnCode) {
  code.labels = {{"there", 4}};
  TestState& s = Make({W(opcode::COM, 0, 0, 0), hook().hash, W(opcode::COM, 0, 0, 0), hook().hash,
                   W(opcode::NOP, 0, 0, 0)});
  // An empty label leaves pc just after the command, at 2.
  hook().execute = [](ScriptCommand::Instance& i, ScriptCommand::Param&) { i.Goto(""); };
  EXPECT_TRUE(s.Run());
  EXPECT_EQ(s.pc, 2u);
  hook().execute = [](ScriptCommand::Instance& i, ScriptCommand::Param&) { i.Goto("there"); };
  // SetPC(0) restarts at the first command so the next hook is exercised.
  s.SetPC(0);
  EXPECT_TRUE(s.Run());
  EXPECT_EQ(s.pc, 4u);
  hook().execute = [](ScriptCommand::Instance& i, ScriptCommand::Param&) { i.Goto("nowhere"); };
  s.SetPC(0);
  EXPECT_EQ(message_of([&] { s.Run(); }), "未定義のラベル「nowhere」");
  // The undefined-label raise comes after pc has passed the command's two words.
  EXPECT_EQ(s.pc, 2u);
}

TEST_F(Machine, MalformedCommandInstructionsRaiseBeforeExecuting) {
  code.strings = {"s"};
  const struct {
    std::vector<uint32_t> words;
    const char* message;
    uint32_t pc;
  } cases[] = {
      {{W(opcode::COM, 0, 1, 0), hook().hash, 1}, "コマンド・オーバーラン", 1},
      {{W(opcode::COM, 0, 0, 0)}, "コマンド・オーバーラン", 1},
      {{W(opcode::COM, 0, 1023, 1023), hook().hash}, "コマンド・オーバーラン", 1},
      {{A(opcode::CODE, 0, 5), hook().hash, 0}, "コード・オーバーラン", 1},
      {{A(opcode::CODE, 0, 0xFFFFF), hook().hash}, "コード・オーバーラン", 1},
      {{W(opcode::COM, 0, 0, 0), 0xDEADBEEF}, "未定義のコマンド", 2},
      {{A(opcode::CODE, 0, 1), 0xDEADBEEF, 0}, "未定義のコマンド", 3},
      // A text index outside the pool: only a position into changed code gets here.
      {{W(opcode::COM, 0, 0, 1), hook().hash, 1, 1}, "不正な文字列番号", 4},
  };
  for (const auto& c : cases) {
    // The strings are kept around Make so the last case still has one string and index 1 falls
    // outside it.
    auto strings = code.strings;
    TestState& s = Make(c.words);
    code.strings = strings;
    EXPECT_EQ(message_of([&] { s.Run(); }), c.message);
    EXPECT_EQ(s.pc, c.pc) << c.message;
  }
  // No malformed instruction reached the hook.
  EXPECT_TRUE(records().empty());
}

TEST_F(Machine, ACommandMayDestroyItsOwnInstance) {
  auto doomed_code = std::make_shared<ScriptCode>();
  doomed_code->code = {W(opcode::COM, 0, 0, 0), hook().hash, W(opcode::COM, 0, 0, 0), hook().hash};
  auto* doomed = new TestState(host, doomed_code);
  // The hook deletes the very instance that is executing it and drops the last shared hold on its
  // code. Run must touch neither after execute returns, and the second command never runs.
  hook().execute = [&](ScriptCommand::Instance& i, ScriptCommand::Param&) {
    doomed_code.reset();
    delete static_cast<TestState*>(&i);  // and with it the last hold on its code
  };
  EXPECT_TRUE(doomed->Run());
  EXPECT_EQ(records().size(), 1u);

  // The same with a data block, whose Param owns bytes.
  doomed_code = std::make_shared<ScriptCode>();
  // CODE 6 carries a six-byte block packed in the two words after the hash. The recorded bytes are
  // compared after their instance is gone.
  doomed_code->code = {A(opcode::CODE, 0, 6), hook().hash, 0x64636261, 0x6665};
  doomed = new TestState(host, doomed_code);
  EXPECT_TRUE(doomed->Run());
  EXPECT_EQ(records().back().bytes, "abcdef");
}

// TestState record: pc (the running instruction for the top instance), depth,
// return addresses oldest first; little-endian.
TEST_F(Machine, StateRecordBytes) {
  // The command at 40 has one number pair, so it spans words 40 to 43. With two saved return
  // addresses the record is 4 + 4 + 2 × 4 = 16 bytes.
  std::vector<uint32_t> words(60, W(opcode::NOP, 0, 0, 0));
  words[40] = W(opcode::COM, 0, 1, 0);
  words[41] = hook().hash;
  words[42] = 1;
  words[43] = 2;
  TestState& s = Make(words);
  s.return_stack = {7, 0x01020304};
  s.SetPC(40);
  hook().execute = [](ScriptCommand::Instance& i, ScriptCommand::Param&) {
    buffer_io top, below;
    // As the top instance the record stores the command's own start, 40, so a reload runs it
    // again. Otherwise it stores 44, the word after it.
    static_cast<TestState&>(i).Save(top, true);
    static_cast<TestState&>(i).Save(below, false);
    records().push_back({"top", {}, std::string(top.bytes().begin(), top.bytes().end())});
    records().push_back({"below", {}, std::string(below.bytes().begin(), below.bytes().end())});
  };
  EXPECT_TRUE(s.Run());
  // The command's own execution record comes first, then the two pushed by the hook.
  ASSERT_EQ(records().size(), 3u);
  EXPECT_EQ(records()[1].bytes, std::string("\x28\0\0\0\2\0\0\0\7\0\0\0\4\3\2\1", 16));
  EXPECT_EQ(records()[2].bytes, std::string("\x2C\0\0\0\2\0\0\0\7\0\0\0\4\3\2\1", 16));
}

TEST_F(Machine, StateRecordRoundTripRunsTheSavedCommandAgain) {
  TestState& s = Make({A(opcode::CO, 0, 3), A(opcode::SAVE, 0, 1), A(opcode::RET, 0, 0),
                   A(opcode::CO, 0, 5), A(opcode::RET, 0, 0), W(opcode::COM, 0, 0, 0), hook().hash,
                   A(opcode::RET, 0, 0)});
  buffer_io saved;
  hook().execute = [&](ScriptCommand::Instance&, ScriptCommand::Param&) {
    // Only the first execution saves. At that point pc is 5, inside the second CO's callee, with
    // return addresses {1, 4}.
    if (saved.size() == 0) s.Save(saved, true);
  };
  while (s.pc != 7) s.Run();
  EXPECT_EQ(saved.bytes().size(), 16u);

  // A second instance on the same code takes the record, and its own registers stay as set.
  TestState loaded(host, held);
  loaded.registers[6] = 66;
  saved.seek(0);
  loaded.Load(saved);
  EXPECT_EQ(loaded.pc, 5u);
  EXPECT_EQ(loaded.current_pc, 5u);
  EXPECT_EQ(loaded.registers[6], 66);  // loading changes no register
  EXPECT_EQ(loaded.return_stack, (std::deque<uint32_t>{1, 4}));
  std::vector<uint32_t> pcs;
  while (loaded.Run()) pcs.push_back(loaded.pc);
  // Trace: the command at 5 runs again to 7; RET pops 4; RET at 4 pops 1; SAVE at 1 moves to 2;
  // the final RET finds the stack empty and moves to 8, the code length.
  EXPECT_EQ(pcs, (std::vector<uint32_t>{7, 4, 1, 2, 8}));  // the newest address is used first
  // One execution before the save and one after the reload.
  EXPECT_EQ(records().size(), 2u);
}

// Each record is either cut short or declares more addresses than its bytes hold.
TEST_F(Machine, DamagedStateRecordsRaiseAndLeaveTheStateAlone) {
  const std::string cases[] = {
      std::string("\1\0\0", 3),                            // short pc
      std::string("\1\0\0\0\1\0", 6),                      // short depth
      std::string("\1\0\0\0\xFF\xFF\xFF\xFF", 8),          // depth beyond the stream
      std::string("\1\0\0\0\3\0\0\0\1\0\0\0\2\0\0\0", 16), // one address short
      std::string("\1\0\0\0\1\0\0\0\1\0\0", 11),           // a cut address
  };
  for (const auto& bytes : cases) {
    TestState& s = Make({});
    s.SetPC(9);
    s.return_stack = {3};
    memory_in in(bytes.data(), int32_t(bytes.size()));
    EXPECT_EQ(message_of([&] { s.Load(in); }), "セーブデータが壊れている");
    EXPECT_EQ(s.pc, 9u);
    // pc and the return stack keep their earlier values, so Load checks the whole record before
    // assigning anything.
    EXPECT_EQ(s.return_stack, std::deque<uint32_t>{3});
  }
}
