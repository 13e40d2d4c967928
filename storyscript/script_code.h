// Compiled story code: the instruction word format, the opcodes and the code
// container that the writer fills and the machine runs.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

// Operand form: op 31-27, r 26-20, b 19-10, c 9-0.
// Address form: op 31-27, r 26-20, imm 19-0.
namespace opcode {
enum : uint32_t {
  NOP = 0, COM, CODE, MOVE, NEG, NOT, ADD, SUB, MUL, DIV, MOD, EQ, NE, LT, LE, OR, AND, XOR,
  IFZ, IFNZ, IFEQ, NOP21, LOAD, SAVE, JP, JPZ, JPNZ, CO, COZ, CONZ, RET, END31,
};
}  // namespace opcode

namespace code_word {
constexpr uint32_t kRegisters = 128;
constexpr uint32_t kOperandLimit = 1024;     // b, c: 10 bits
constexpr uint32_t kImmLimit = 1u << 20;     // imm: 20 bits
constexpr uint32_t kPoolLimit = kOperandLimit - kRegisters;

constexpr uint32_t op(uint32_t w) { return w >> 27; }
constexpr uint32_t r(uint32_t w) { return (w >> 20) & 0x7F; }
constexpr uint32_t b(uint32_t w) { return (w >> 10) & 0x3FF; }
constexpr uint32_t c(uint32_t w) { return w & 0x3FF; }
constexpr uint32_t imm(uint32_t w) { return w & 0xFFFFF; }
constexpr uint32_t make_op(uint32_t op, uint32_t r, uint32_t b, uint32_t c) {
  return op << 27 | r << 20 | b << 10 | c;
}
constexpr uint32_t make_addr(uint32_t op, uint32_t r, uint32_t imm) {
  return op << 27 | r << 20 | imm;
}
// The words of the instruction whose first word is w: a command with its
// parameter pairs, a data block with its data words, anything else one.
// 64 bits: a damaged word may claim more than the code can hold.
constexpr uint64_t length(uint32_t w) {
  if (op(w) == opcode::COM) return 2 + 2 * (uint64_t(b(w)) + c(w));
  if (op(w) == opcode::CODE) return 2 + (uint64_t(imm(w)) + 3) / 4;
  return 1;
}
}  // namespace code_word

struct ScriptCode {
  std::map<std::string, uint32_t> labels;
  std::vector<uint32_t> code;
  std::vector<int32_t> numbers;
  std::vector<std::string> strings;
  // A block of story text with inline tags: one page run as several
  // commands, its words [first, end). page holds where the commands that
  // show its text start (the text runs and the modes around the tags), in
  // order; the tags and their conditions are the rest.
  struct TaggedText {
    uint32_t first = 0, end = 0;
    std::vector<uint32_t> page;
  };
  // In address order.
  std::vector<TaggedText> tagged_text;
  // The source line each code address came from: (first address, line)
  // in rising order, so a failure while running can name its line.
  std::vector<std::pair<uint32_t, int32_t>> lines;

  // The commands that show a tagged block's text before address, when
  // address lies inside one: a story loaded there shows them first, so the
  // page comes back whole without running the tags before it again.
  std::vector<uint32_t> PageBefore(uint32_t address) const {
    std::vector<uint32_t> out;
    for (const TaggedText& block : tagged_text)
      if (address >= block.first && address < block.end)
        for (uint32_t at : block.page)
          if (at < address) out.push_back(at);
    return out;
  }
  // About what it holds on the heap, for the host's bound on its stack.
  size_t Bytes() const {
    size_t bytes = sizeof(*this) + code.capacity() * 4 + numbers.capacity() * 4 +
                   strings.capacity() * sizeof(std::string) + tagged_text.capacity() * sizeof(TaggedText) +
                   lines.capacity() * 8;
    for (const std::string& s : strings) bytes += s.capacity() + 1;
    for (const TaggedText& block : tagged_text) bytes += block.page.capacity() * 4;
    // A map node: three links, a colour and the pair.
    for (const auto& [name, address] : labels) bytes += 32 + sizeof(name) + name.capacity() + 1 + sizeof(address);
    return bytes;
  }
  // The line of the code at address; 0 when unknown.
  int32_t LineAt(uint32_t address) const {
    int32_t found = 0;
    for (const auto& [start, line] : lines) {
      if (start > address) break;
      found = line;
    }
    return found;
  }
};
