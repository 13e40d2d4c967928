// The byte-code writer: instruction words, pools and jump patching.
#include "storyscript/script_coder.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/fake_host.h"

using namespace storytest;
using namespace code_word;

namespace {

// Exposes the depth the tests drive.
class Coder : public ScriptCoder {
public:
  using ScriptCoder::ScriptCoder;
  // Reads the coder's protected depth so the tests can check it.
  int32_t Depth() const { return depth; }
};

}  // namespace

// RET at depth 0 is 0xF0000000, so the opcode fills the top four bits. LOAD of 0xFFFFF at depth 2
// is 0xB02FFFFF: the depth takes the next eight bits and the address the low twenty. ADD with 1023
// and 129 is 0x302FFC81, which is 1023 shifted left by ten plus 129. Each emit returns the current
// depth.
TEST(Coder, PlainWordsCarryTheDepthInTheirRegisterField) {
  ScriptCode code;
  Coder coder(code);
  EXPECT_EQ(coder.Emit(opcode::RET), 0);
  coder.Push();
  coder.Push();
  EXPECT_EQ(coder.EmitAddr(opcode::LOAD, 0xFFFFF), 2);
  EXPECT_EQ(coder.EmitOp(opcode::ADD, 1023, 129), 2);
  EXPECT_EQ(code.code, (std::vector<uint32_t>{0xF0000000u, 0xB02FFFFFu, 0x302FFC81u}));
}

// The worked example: number 3 under h1, a text under h2 > h1.
TEST(Coder, CommandInstructionListsNumbersThenTextsInHashOrder) {
  // The COM word counts 2 numbers and 2 texts. The hash follows, then (hash, value) pairs for 50
  // and 100, then (hash, string index) pairs for 50 and 200. Entry 150 is skipped, and the strings
  // go after "earlier" at indexes 1 and 2.
  ScriptCode code;
  Coder coder(code);
  code.strings = {"earlier"};
  ScriptCommand::Param p;
  p.entries[200].text = "b";
  p.entries[100].number = 3;
  p.entries[150];  // 0 and empty: not written
  p.entries[50].number = -1;
  p.entries[50].text = "a";
  coder.EmitCommand(0xABCD, p);
  EXPECT_EQ(code.code, (std::vector<uint32_t>{make_op(opcode::COM, 0, 2, 2), 0xABCD, 50, 0xFFFFFFFFu,
                                               100, 3, 50, 1, 200, 2}));
  EXPECT_EQ(code.strings, (std::vector<std::string>{"earlier", "a", "b"}));

  // An empty param is only the COM word with both counts 0 plus the hash, at words 10 and 11.
  // Emitting p again adds its two texts once more: 3 + 2 = 5 strings.
  ScriptCommand::Param empty;
  coder.EmitCommand(7, empty);
  coder.EmitCommand(8, p);  // the same texts again get entries of their own
  EXPECT_EQ(code.code[10], make_op(opcode::COM, 0, 0, 0));
  EXPECT_EQ(code.code[11], 7u);
  EXPECT_EQ(code.strings.size(), 5u);
}

// Worked: "abcde" gives a CODE word holding length 5, then the hash, then 0x64636261 and 0x65,
// with the unused bytes zero. Numbers set on the param do not travel with bytes.
TEST(Coder, DataInstructionPacksBytesLittleEndian) {
  const struct {
    std::string bytes;
    std::vector<uint32_t> data;
  } cases[] = {
      {"", {}},
      {"abcd", {0x64636261}},
      {"abcde", {0x64636261, 0x65}},
      {std::string("\xFF\0\x80", 3), {0x8000FF}},
  };
  for (const auto& c : cases) {
    ScriptCode code;
    Coder coder(code);
    ScriptCommand::Param p;
    p.write(c.bytes.data(), int32_t(c.bytes.size()));
    p.Set(ScriptCommand::Number{"ignored"}, 4);
    coder.EmitData(0x1234, p);
    std::vector<uint32_t> expected{make_addr(opcode::CODE, 0, uint32_t(c.bytes.size())), 0x1234};
    expected.insert(expected.end(), c.data.begin(), c.data.end());
    EXPECT_EQ(code.code, expected) << c.bytes;
    EXPECT_EQ(p.rest(), 0);
  }
}

// Pool operands start at 128 and equal values share an entry: 0 is 128, -5 is 129, and 10, the
// first value the loop adds, is 130. At 896 entries only existing values are still found.
TEST(Coder, NumberPoolSharesEqualValuesUpToItsLimit) {
  ScriptCode code;
  Coder coder(code);
  EXPECT_EQ(coder.Number(0), 128u);
  EXPECT_EQ(coder.Number(0), 128u);
  EXPECT_EQ(coder.Number(-5), 129u);
  for (int32_t v = 1; code.numbers.size() < 896; ++v) coder.Number(v * 10);
  EXPECT_EQ(coder.Number(-5), 129u);  // still found in a full pool
  EXPECT_EQ(coder.Number(10), 130u);
  EXPECT_EQ(message_of([&] { coder.Number(11); }), "定数オーバー");
  EXPECT_EQ(code.numbers.size(), 896u);
}

// Pop below zero and CheckDepth at a nonzero depth both report a mismatch. 127 pushes are the
// most; the 128th overflows. Each coder keeps its own depth, though all three share one code.
TEST(Coder, DepthLimits) {
  ScriptCode code;
  Coder coder(code);
  EXPECT_EQ(message_of([&] { coder.Pop(); }), "ネスト不整合");
  Coder deep(code);
  for (int i = 0; i < 127; ++i) deep.Push();
  EXPECT_EQ(deep.Depth(), 127);
  EXPECT_EQ(message_of([&] { deep.CheckDepth(); }), "ネスト不整合");
  EXPECT_EQ(message_of([&] { deep.Push(); }), "ネスト数オーバー");
  Coder fresh(code);
  fresh.CheckDepth();
}

// FixAddr keeps the word's opcode and register (JPZ, depth 1) and replaces the whole address
// field, so patching 0xABCDE and then 3 leaves exactly 3. An index past the code throws
// std::runtime_error rather than a compile message.
TEST(Coder, FixAddrPatchesOnlyTheAddressField) {
  ScriptCode code;
  Coder coder(code);
  coder.Push();
  coder.EmitAddr(opcode::JPZ, 0);
  coder.FixAddr(0, 0xABCDE);
  EXPECT_EQ(code.code[0], make_addr(opcode::JPZ, 1, 0xABCDE));
  coder.FixAddr(0, 3);
  EXPECT_EQ(code.code[0], make_addr(opcode::JPZ, 1, 3));
  try {
    coder.FixAddr(1, 3);
    ADD_FAILURE();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "runtime error: ScriptCoder::FixAddr[148]");
  }
}

// Refer(name).Add(index) records words to patch, and Define only stores the target. Resolve
// patches every referring word and empties its index list. A second Define keeps the first target,
// 7, and Label stores the current address, 2.
TEST(Coder, JumpListsAndNameSpaces) {
  ScriptCode code;
  Coder coder(code);
  ScriptCoder::BindList names;
  names.Refer("later").Add(coder.Address());
  coder.EmitAddr(opcode::JP, 0);
  names.Refer("later").Add(coder.Address());
  coder.EmitAddr(opcode::CO, 0);
  names.Define("later", 7);
  names.Define("unused", 9);
  EXPECT_EQ(code.code[0], make_addr(opcode::JP, 0, 0));  // patched only by Resolve
  names.Resolve(coder);
  EXPECT_EQ(code.code, (std::vector<uint32_t>{make_addr(opcode::JP, 0, 7), make_addr(opcode::CO, 0, 7)}));
  EXPECT_TRUE(names.refs["later"].indexes.empty());

  EXPECT_EQ(message_of([&] { names.Define("later", 1); }), "重複定義「later」");
  EXPECT_EQ(names.defs["later"], 7u);

  coder.Label("x");
  coder.EmitAddr(opcode::RET, 0);
  EXPECT_EQ(message_of([&] { coder.Label("x"); }), "重複ラベル「x」");
  EXPECT_EQ(code.labels.at("x"), 2u);

  // A name referred to without any jump still needs a definition; the first in
  // byte order is reported.
  names.Refer("zeta");
  names.Refer("beta");
  names.Refer("\x82\xA0");
  // Names are checked in std::map byte order, so "beta" comes before "zeta", and the name made of
  // high bytes sorts after both.
  EXPECT_EQ(message_of([&] { names.Resolve(coder); }), "未解決ラベル「beta」");
}

// Values wider than their field would silently turn into other instructions.
TEST(Coder, FieldsWiderThanTheirWidthAreCompileErrors) {
  // Addresses, cell ids and data lengths have 20 bits; pair counts and the second operand have 10.
  // So 1 << 20 and 1024 are the first values refused, each case on a fresh code.
  const struct {
    const char* what;
    std::function<void(Coder&)> emit;
    const char* message;
  } cases[] = {
      {"jump target", [](Coder& c) { c.EmitAddr(opcode::JP, 1u << 20); }, "アドレスオーバー"},
      {"patched target", [](Coder& c) { c.EmitAddr(opcode::JP, 0); c.FixAddr(0, 1u << 20); }, "アドレスオーバー"},
      {"cell id", [](Coder& c) { c.EmitAddr(opcode::SAVE, 1u << 20); }, "変数番号オーバー"},
      {"cell id", [](Coder& c) { c.EmitAddr(opcode::LOAD, 0xFFFFFFFF); }, "変数番号オーバー"},
      {"data length",
       [](Coder& c) {
         ScriptCommand::Param p;
         std::string block(1u << 20, 'x');
         p.write(block.data(), int32_t(block.size()));
         c.EmitData(1, p);
       },
       "データ長オーバー"},
      {"number pairs",
       [](Coder& c) {
         ScriptCommand::Param p;
         for (uint32_t i = 1; i <= 1024; ++i) p.entries[i].number = 1;
         c.EmitCommand(1, p);
       },
       "パラメータ数オーバー"},
      {"text pairs",
       [](Coder& c) {
         ScriptCommand::Param p;
         for (uint32_t i = 1; i <= 1024; ++i) p.entries[i].text = "t";
         c.EmitCommand(1, p);
       },
       "パラメータ数オーバー"},
      {"skip count", [](Coder& c) { c.EmitOp(opcode::IFEQ, 128, 1024); }, "オペランドオーバー"},
  };
  for (const auto& c : cases) {
    ScriptCode code;
    Coder coder(code);
    EXPECT_EQ(message_of([&] { c.emit(coder); }), c.message) << c.what;
  }
  // The largest values that fit are taken.
  ScriptCode code;
  Coder coder(code);
  ScriptCommand::Param p;
  // 1023 entries, each with the number 1 and the text "t", fill both pair counts of one COM word;
  // 0xFFFFF fits both as a cell id and as a patched address.
  for (uint32_t i = 1; i <= 1023; ++i) p.entries[i] = {1, "t"};
  coder.EmitCommand(1, p);
  EXPECT_EQ(code.code[0], make_op(opcode::COM, 0, 1023, 1023));
  coder.EmitAddr(opcode::SAVE, 0xFFFFF);
  coder.FixAddr(0, 0xFFFFF);
}
