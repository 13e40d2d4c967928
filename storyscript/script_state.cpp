// ScriptState: the machine running one slice of an instance, and its record.
#include "storyscript/script_state.h"

#include <climits>

#include "foundation/error.h"
#include "foundation/little_endian.h"
#include "foundation/stream.h"
#include "storyscript/script_host.h"

using namespace code_word;

// The reference members bind through held, which is declared before them, so they point into the
// code this instance keeps alive; every register starts at zero.
ScriptState::ScriptState(ScriptHost& owner_, std::shared_ptr<const ScriptCode> code_)
    : owner(owner_),
      held(std::move(code_)),
      code(*held),
      words(held->code),
      numbers(held->numbers),
      strings(held->strings),
      registers(kRegisters, 0) {}

// pc already points past the call word, so the pushed address is where Return resumes; the cap is
// 262144 entries, 1 MiB of 4-byte addresses.
void ScriptState::Gosub(uint32_t address) {
  if (return_stack.size() >= kMaxGosubDepth) fatal_error("サブルーチンが深すぎる（%zu 段）", kMaxGosubDepth);
  return_stack.push_back(pc);
  pc = address;
}

// With nothing to return to, pc goes to the end of the words, so the next Run finds nothing left
// and reports the instance finished.
void ScriptState::Return() {
  if (return_stack.empty()) {
    pc = static_cast<uint32_t>(words.size());
    return;
  }
  pc = return_stack.back();
  return_stack.pop_back();
}

void ScriptState::Goto(const std::string& label) {
  // An empty label does nothing rather than fail.
  if (label.empty()) return;
  auto it = code.labels.find(label);
  if (it == code.labels.end()) fatal_error("未定義のラベル「%s」", label.c_str());
  pc = it->second;
}

namespace {

// Checked before dividing: the hardware would trap on both.
void check_division(int32_t x, int32_t y) {
  if (y == 0) fatal_error("ゼロ除算");
  // INT32_MIN / -1 would be 2147483648, one past the largest int32.
  if (x == INT32_MIN && y == -1) fatal_error("オーバーフロー");
}

// Keeps the low 32 bits of a 64-bit result, read as signed: 2147483647 + 1 gives 2147483648, whose
// low bits read as -2147483648.
int32_t wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

}  // namespace

// A pending replay takes the whole slice; otherwise arithmetic and relative skips run on in the
// same slice, while a command, a variable load or store, a jump, a call or a return ends it after
// one step.
bool ScriptState::Run() {
  if (!replay.empty()) [[unlikely]]
    return Replay();
  for (;;) {
    if (pc >= words.size()) return false;
    current_pc = pc;
    // pc moves past the word before it runs, so relative skips count from the next word and a call
    // pushes the address after itself.
    const uint32_t w = words[pc++];
    const uint32_t o = op(w);
    int32_t& R = registers[r(w)];
    switch (o) {
      case opcode::NOP:
      case opcode::NOP21:
        continue;
      case opcode::COM:
      case opcode::CODE:
        // The command may have replaced this instance (its host holds it):
        // the slice ends here.
        resume_pc = current_pc;
        // advance moves pc past the command before it executes, so a jump the command makes itself
        // is not undone.
        RunCommand(current_pc, true);
        return true;
      case opcode::MOVE: R = Value(b(w)); continue;
      case opcode::NEG: R = wrap(-static_cast<int64_t>(Value(b(w)))); continue;
      case opcode::NOT: R = Value(b(w)) == 0; continue;
      case opcode::ADD: R = wrap(static_cast<int64_t>(Value(b(w))) + Value(c(w))); continue;
      case opcode::SUB: R = wrap(static_cast<int64_t>(Value(b(w))) - Value(c(w))); continue;
      case opcode::MUL: R = wrap(static_cast<int64_t>(Value(b(w))) * Value(c(w))); continue;
      case opcode::DIV: {
        int32_t x = Value(b(w)), y = Value(c(w));
        check_division(x, y);
        // Division truncates toward zero: -7 / 2 gives -3 and -7 % 2 gives -1.
        R = x / y;
        continue;
      }
      case opcode::MOD: {
        int32_t x = Value(b(w)), y = Value(c(w));
        check_division(x, y);
        R = x % y;
        continue;
      }
      case opcode::EQ: R = Value(b(w)) == Value(c(w)); continue;
      case opcode::NE: R = Value(b(w)) != Value(c(w)); continue;
      case opcode::LT: R = Value(b(w)) < Value(c(w)); continue;
      case opcode::LE: R = Value(b(w)) <= Value(c(w)); continue;
      case opcode::OR: R = Value(b(w)) != 0 || Value(c(w)) != 0; continue;
      case opcode::AND: R = Value(b(w)) != 0 && Value(c(w)) != 0; continue;
      case opcode::XOR: R = (Value(b(w)) != 0) != (Value(c(w)) != 0); continue;
      // An IFZ at 10 with c(w) = 2 leaves pc at 11, then 13 when R is zero.
      case opcode::IFZ: if (R == 0) pc += c(w); continue;
      case opcode::IFNZ: if (R != 0) pc += c(w); continue;
      case opcode::IFEQ: if (R == Value(b(w))) pc += c(w); continue;
      case opcode::LOAD: R = owner.GetVariable(imm(w)); return true;
      case opcode::SAVE: owner.SetVariable(imm(w), R); return true;
      case opcode::JP: pc = imm(w); return true;
      case opcode::JPZ: if (R == 0) pc = imm(w); return true;
      case opcode::JPNZ: if (R != 0) pc = imm(w); return true;
      case opcode::CO: Gosub(imm(w)); return true;
      case opcode::COZ: if (R == 0) Gosub(imm(w)); return true;
      case opcode::CONZ: if (R != 0) Gosub(imm(w)); return true;
      case opcode::RET: Return(); return true;
      default:  // 31
        return true;
    }
  }
}

bool ScriptState::Replay() {
  // The page before a loaded command, in order; pc waits at that command.
  current_pc = replay.back();
  replay.pop_back();
  resume_pc = pc;
  RunCommand(current_pc, false);
  return true;
}

void ScriptState::RunCommand(uint32_t at, bool advance) {
  // Layout: the command word, a hash word naming the command, then for COM b(w) key-number pairs
  // and c(w) key-string-index pairs, for CODE imm(w) bytes packed four to a word.
  const uint32_t w = words[at];
  // Made in 64 bits so a large length(w) cannot wrap past the bounds check.
  const uint64_t end = at + length(w);
  const bool data = op(w) == opcode::CODE;
  if (words.size() < end) fatal_error(data ? "コード・オーバーラン" : "コマンド・オーバーラン");
  const uint32_t* p = words.data() + at + 1;
  const uint32_t hash = *p++;
  if (advance) pc = static_cast<uint32_t>(end);
  ScriptCommand::Param param;
  if (data) {
    // Each word gives its bytes little-endian: with imm(w) = 6 the first word gives 4 bytes, the
    // next 2, and left reaches 0.
    for (uint32_t left = imm(w); left > 0; ++p) {
      uint8_t bytes[4];
      store_le32(bytes, *p);
      const uint32_t k = left < 4 ? left : 4;
      param.write(bytes, static_cast<int32_t>(k));
      left -= k;
    }
    // Rewinds so the command reads its data from the first byte.
    param.seek(0);
  } else {
    for (uint32_t i = 0; i < b(w); ++i, p += 2) param.entries[p[0]].number = static_cast<int32_t>(p[1]);
    for (uint32_t i = 0; i < c(w); ++i, p += 2) {
      // Only a damaged position (a save record against changed code) gets here.
      if (p[1] >= strings.size()) fatal_error("不正な文字列番号");
      param.entries[p[0]].text = strings[p[1]];
    }
  }
  find_command_by_hash(hash)->Execute(*this, param);
}

namespace {

// A short read means damaged save data: stop instead of making up values.
uint32_t get_u32(stream_in& in) {
  uint32_t value = 0;
  if (!read_le32(in, value)) fatal_error("セーブデータが壊れている");
  return value;
}

}  // namespace

void ScriptState::Save(stream_out& out, bool top) const {
  // A top instance records resume_pc, the command to run again; any other records pc, already past
  // the command it waits on. The return addresses follow, oldest first.
  write_le32(out, top ? resume_pc : pc);
  write_le32(out, static_cast<uint32_t>(return_stack.size()));
  for (uint32_t address : return_stack) write_le32(out, address);
}

void ScriptState::Load(stream_in& in) {
  const uint32_t position = get_u32(in);
  const uint32_t depth = get_u32(in);
  // The depth must fit in what the stream still holds: no allocation beyond it.
  const int32_t rest = in.rest();
  // Each address takes 4 bytes: with 12 bytes left, a depth of up to 3 passes.
  if (rest < 0 || depth > static_cast<uint32_t>(rest) / 4 || depth > kMaxGosubDepth)
    fatal_error("セーブデータが壊れている");
  // Read into a local stack, so pc and return_stack change only after every word has been read.
  std::deque<uint32_t> stack;
  for (uint32_t i = 0; i < depth; ++i) stack.push_back(get_u32(in));
  pc = current_pc = resume_pc = position;
  return_stack.swap(stack);
  replay.clear();
}

void ScriptState::ShowPageBefore() {
  const std::vector<uint32_t> page = code.PageBefore(pc);
  replay.assign(page.rbegin(), page.rend());
}

bool ScriptState::Resumable(bool top) const {
  // Where each instruction starts, walking the code as the machine does.
  const uint64_t size = words.size();
  // One extra slot so a command ending exactly at the end of the words can still mark
  // after_command.
  std::vector<uint8_t> ops(size + 1, 0xFF);  // 0xFF: no instruction starts here
  std::vector<bool> after_command(size + 1, false);
  for (uint64_t at = 0; at < size;) {
    const uint32_t w = words[at];
    const uint64_t next = at + length(w);
    ops[at] = static_cast<uint8_t>(op(w));
    if (next > size) break;
    if (op(w) == opcode::COM || op(w) == opcode::CODE) after_command[next] = true;
    at = next;
  }
  const auto is_command = [&](uint32_t at) { return at < size && (ops[at] == opcode::COM || ops[at] == opcode::CODE); };
  // A caller whose call named a tag waits at that label, whatever precedes it.
  const auto is_label = [&](uint32_t at) {
    for (const auto& [name, address] : code.labels)
      if (address == at) return true;
    return false;
  };
  // pc 0, the start, always passes; a top pc must start a command, any other must lie within the
  // words or at their end, just past a command or on a label.
  if (pc != 0 && !(top ? is_command(pc) : pc <= size && (after_command[pc] || is_label(pc)))) return false;
  for (uint32_t address : return_stack) {
    // The word just before each return address must start CO, COZ or CONZ; address 0 or one beyond
    // the end fails.
    const uint8_t call = address >= 1 && address <= size ? ops[address - 1] : 0xFF;
    if (call != opcode::CO && call != opcode::COZ && call != opcode::CONZ) return false;
  }
  return true;
}
