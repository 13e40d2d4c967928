// Script: names to running instances, the instance stack and its save block.
#include "storyscript/script.h"

#include <cstring>
#include <set>

#include "foundation/error.h"
#include "foundation/stream.h"
#include "storyscript/script_compiler.h"

Script::Inst::Inst(Script& host_, std::shared_ptr<const Code> code, const std::string& name_)
    : ScriptState(host_, std::move(code)), name(name_), host(host_) {}

Script::~Script() { Clear(); }

void Script::Clear() { instances.clear(); }

void Script::Jump(const std::string& name) {
  Clear();
  Call(name);
}

size_t Script::StackBytes() const {
  if (instances.empty()) return 0;
  const Inst& top = *instances.back().get();
  return top.below + top.Bytes();
}

size_t Script::CodeBytes() const {
  std::set<const ScriptCode*> counted;
  size_t bytes = 0;
  for (const smart_ptr<Inst>& inst : instances)
    if (counted.insert(&inst->code).second) bytes += inst->code.Bytes();
  return bytes;
}

std::shared_ptr<Script::Code> Script::CodeOnStack(const std::string& name) const {
  for (auto it = instances.rbegin(); it != instances.rend(); ++it) {
    const Inst& inst = *it->get();
    // Every code is made as a Code by Compile; the host may change it, its
    // instances only read it.
    if (inst.name == name) return std::const_pointer_cast<Code>(std::static_pointer_cast<const Code>(inst.held_code()));
  }
  return nullptr;
}

std::shared_ptr<Script::Code> Script::Compile(const std::string& name) {
  Buffer buffer;
  LoadSource(name.c_str(), buffer);
  if (static_cast<uint32_t>(buffer.Size()) < 4) runtime_error_at("Script::Call", 110);
  auto code = std::make_shared<Code>();
  const char* data = reinterpret_cast<const char*>(buffer.Data());
  // A file that starts with the engine tag runs as a script without instructions.
  if (std::memcmp(data, "TAVI", 4) != 0) {
    const void* zero = std::memchr(data, 0, static_cast<size_t>(buffer.Size()));
    const size_t length = zero ? static_cast<size_t>(static_cast<const char*>(zero) - data)
                               : static_cast<size_t>(buffer.Size());
    compile_script(*this, *code, name, std::string(data, length));
  }
  return code;
}

void Script::Call(const std::string& name) {
  std::shared_ptr<Code> code = CodeOnStack(name);
  if (!code) code = Compile(name);
  smart_ptr<Inst> inst(new Inst(*this, code, name));
  inst->below = StackBytes();
  if (!instances.empty() && inst->below + inst->Bytes() > kMaxStackBytes)
    fatal_error("スクリプトの呼び出しが深すぎる（%zu 段、上限 %zu MiB）：%s から %s", instances.size(),
                kMaxStackBytes >> 20, instances.back()->name.c_str(), name.c_str());
  instances.push_back(inst);
}

bool Script::Step() {
  if (instances.empty()) return false;
  // Held for the slice (it holds its code): a command may jump, load a state
  // or reset, which empties the stack, and still return through this
  // instance (or fail, and have its line named).
  smart_ptr<Inst> running = instances.back();
  try {
    if (running->Run()) return true;
  } catch (...) {
    // The story's own place for whatever failed under it.
    const int32_t line = running->code.LineAt(running->current_pc);
    if (line > 0) fatal_error("run error: %s[%d]", running->name.c_str(), line);
    throw;
  }
  instances.pop_back();
  return false;
}

std::string Script::Place() const {
  if (instances.empty()) return std::string();
  const Inst& top = *instances.back().get();
  return top.name + "[" + std::to_string(top.code.LineAt(top.current_pc)) + "]";
}

namespace {

[[noreturn]] void damaged() { fatal_error("セーブデータが壊れている"); }

}  // namespace

void Script::Save(stream_out& out) {
  write_le32(out, static_cast<uint32_t>(instances.size()));
  for (size_t i = 0; i < instances.size(); ++i) {
    write_string(out, instances[i]->name);
    instances[i]->Save(out, i + 1 == instances.size());
  }
}

Script::Stack Script::Read(stream_in& in) {
  // Call builds on the running stack, so it is put aside while the saved one
  // is built and comes back whatever happens.
  Stack running;
  std::swap(running.instances, instances);
  Stack read;
  try {
    uint32_t count = 0;
    if (!read_le32(in, count)) damaged();
    // Every entry takes at least a length byte and an empty state record.
    const int32_t rest = in.rest();
    // Deeper than a call could have made it, Call refuses it as it goes.
    if (rest < 0 || count > static_cast<uint32_t>(rest) / 9) damaged();
    for (uint32_t i = 0; i < count; ++i) {
      const int32_t before = in.rest();
      const std::string name = read_string(in);
      if (before - in.rest() != 1 + static_cast<int32_t>(name.size())) damaged();
      Call(name);
      Inst& loaded = *instances.back().get();
      const bool top = i + 1 == count;
      loaded.Load(in);
      // Positions are addresses in the compiled code: an edit above them
      // moves the code under them, and the save format has no way to tell.
      if (!loaded.Resumable(top))
        fatal_error("%s: セーブデータが壊れている: its saved place no longer fits the script as it is now "
                    "(the script changed since the save, or the save is damaged)",
                    name.c_str());
      if (top) loaded.ShowPageBefore();
    }
  } catch (...) {
    Clear();
    Adopt(std::move(running));
    throw;
  }
  std::swap(read.instances, instances);
  Adopt(std::move(running));
  return read;
}

void Script::Adopt(Stack&& stack) {
  instances = std::move(stack.instances);
  stack.instances.clear();
}
