// ScriptCoder: the byte-code writer under both compilers (see script_coder.h).
#include "storyscript/script_coder.h"

#include <algorithm>

#include "foundation/error.h"
#include "foundation/little_endian.h"

using namespace code_word;

// The coder writes straight into the target's code, number and string vectors through references,
// so the target must outlive it.
ScriptCoder::ScriptCoder(ScriptCode& target_)
    : target(target_), words(target_.code), number_pool(target_.numbers), string_pool(target_.strings) {}

// The r field carries the current depth and b and c stay zero.
int32_t ScriptCoder::Emit(uint32_t op) {
  words.push_back(make_op(op, uint32_t(depth), 0, 0));
  return depth;
}

// Every field is checked against its width: a value that does not fit would
// silently turn into another instruction.
int32_t ScriptCoder::EmitAddr(uint32_t op, uint32_t value) {
  // The immediate field is 20 bits, so value must be below 1 << 20. The error text names what
  // overflowed, chosen by opcode.
  if (value >= kImmLimit) {
    if (op == opcode::LOAD || op == opcode::SAVE) fatal_error("変数番号オーバー");
    if (op == opcode::CODE) fatal_error("データ長オーバー");
    fatal_error("アドレスオーバー");
  }
  words.push_back(make_addr(op, uint32_t(depth), value));
  return depth;
}

int32_t ScriptCoder::EmitOp(uint32_t op, uint32_t b, uint32_t c) {
  // Both b and c are 10 bits wide, so each must be below 1024.
  if (b >= kOperandLimit || c >= kOperandLimit) {
    if (op == opcode::COM) fatal_error("パラメータ数オーバー");
    fatal_error("オペランドオーバー");
  }
  words.push_back(make_op(op, uint32_t(depth), b, c));
  return depth;
}

// Entries whose number is zero or whose text is empty are left out. Each kept entry becomes a
// pair: its name, then its number or its string-pool index. One number and one text give 2 + 2 *
// (1 + 1) = 6 words, matching code_word::length.
void ScriptCoder::EmitCommand(uint32_t hash, ScriptCommand::Param& param) {
  std::vector<uint32_t> numbers, texts;
  for (const auto& [name, any] : param.entries) {
    if (any.number != 0) numbers.insert(numbers.end(), {name, uint32_t(any.number)});
    if (!any.text.empty()) texts.insert(texts.end(), {name, String(any.text)});
  }
  EmitOp(opcode::COM, uint32_t(numbers.size() / 2), uint32_t(texts.size() / 2));
  words.push_back(hash);
  words.insert(words.end(), numbers.begin(), numbers.end());
  words.insert(words.end(), texts.begin(), texts.end());
}

// The CODE word's immediate holds the byte length, and the data follows four bytes to a word. Five
// bytes take 2 + (5 + 3) / 4 = 4 words in all.
void ScriptCoder::EmitData(uint32_t hash, ScriptCommand::Param& param) {
  const int32_t length = param.size();
  EmitAddr(opcode::CODE, uint32_t(length));
  words.push_back(hash);
  param.seek(0);
  while (param.rest() != 0) {
    uint8_t bytes[4] = {};
    param.read(bytes, 4);
    words.push_back(load_le32(bytes));
  }
}

// The register field is 7 bits, so depth may reach 127 at most.
void ScriptCoder::Push() {
  if (uint32_t(++depth) >= kRegisters) fatal_error("ネスト数オーバー");
}

void ScriptCoder::Pop() {
  if (depth-- == 0) fatal_error("ネスト不整合");
}

void ScriptCoder::CheckDepth() {
  if (depth != 0) fatal_error("ネスト不整合");
}

// An equal constant already pooled is reused. Operands 128 to 1023 name pool entries, so the first
// constant becomes 128.
uint32_t ScriptCoder::Number(int32_t value) {
  auto it = std::find(number_pool.begin(), number_pool.end(), value);
  if (it != number_pool.end()) return kRegisters + uint32_t(it - number_pool.begin());
  if (number_pool.size() >= kPoolLimit) fatal_error("定数オーバー");
  number_pool.push_back(value);
  return kRegisters + uint32_t(number_pool.size() - 1);
}

// Strings are never shared: each call appends a new entry.
uint32_t ScriptCoder::String(const std::string& text) {
  string_pool.push_back(text);
  return uint32_t(string_pool.size() - 1);
}

// Only the low 20 bits are replaced; op and r are kept.
void ScriptCoder::FixAddr(uint32_t index, uint32_t address) {
  if (index >= words.size()) runtime_error_at("ScriptCoder::FixAddr", 148);
  if (address >= kImmLimit) fatal_error("アドレスオーバー");
  words[index] = (words[index] & ~(kImmLimit - 1)) | address;
}

void ScriptCoder::Label(const std::string& name) {
  if (!target.labels.emplace(name, Address()).second) fatal_error("重複ラベル「%s」", name.c_str());
}

// Clearing the list means a second Fix patches nothing.
void ScriptCoder::JumpList::Fix(ScriptCoder& coder, uint32_t address) {
  for (uint32_t index : indexes) coder.FixAddr(index, address);
  indexes.clear();
}

void ScriptCoder::BindList::Define(const std::string& name, uint32_t address) {
  if (!defs.emplace(name, address).second) fatal_error("重複定義「%s」", name.c_str());
}

// Every referenced name must be defined. Definitions that nothing refers to are accepted.
void ScriptCoder::BindList::Resolve(ScriptCoder& coder) {
  for (auto& [name, list] : refs) {
    auto it = defs.find(name);
    if (it == defs.end()) fatal_error("未解決ラベル「%s」", name.c_str());
    list.Fix(coder, it->second);
  }
}
