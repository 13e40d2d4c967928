// The byte-code writer both compilers derive from: instruction words, the
// number and string pools, code labels, the register depth and jump patching.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "storyscript/command.h"
#include "storyscript/script_code.h"

class ScriptCoder {
public:
  // Word indexes waiting for one and the same address.
  class JumpList {
  public:
    void Add(uint32_t index) { indexes.push_back(index); }
    void Fix(ScriptCoder& coder, uint32_t address);
    std::vector<uint32_t> indexes;
  };

  // Definitions and pending references of one name space, resolved at the end.
  class BindList {
  public:
    void Define(const std::string& name, uint32_t address);
    JumpList& Refer(const std::string& name) { return refs[name]; }
    void Resolve(ScriptCoder& coder);
    std::map<std::string, JumpList> refs;
    std::map<std::string, uint32_t> defs;
  };

  explicit ScriptCoder(ScriptCode& target);

  // Each returns the register the new word writes (the depth).
  int32_t Emit(uint32_t op);
  int32_t EmitAddr(uint32_t op, uint32_t value);
  int32_t EmitOp(uint32_t op, uint32_t b, uint32_t c);
  void EmitCommand(uint32_t hash, ScriptCommand::Param& param);
  void EmitData(uint32_t hash, ScriptCommand::Param& param);

  void Push();
  void Pop();
  void CheckDepth();

  uint32_t Number(int32_t value);
  uint32_t String(const std::string& text);
  void FixAddr(uint32_t index, uint32_t address);
  void Label(const std::string& name);

  // The current address: the index the next word gets.
  uint32_t Address() const { return static_cast<uint32_t>(words.size()); }

protected:
  ScriptCode& target;
  std::vector<uint32_t>& words;
  std::vector<int32_t>& number_pool;
  std::vector<std::string>& string_pool;
  int32_t depth = 0;
};
