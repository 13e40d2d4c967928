// What the story script needs from the program that hosts it: script sources,
// named constants, variable names and the variable cells. The compilers and
// the machine see only this; Script (script.h) keeps the running instances
// and the game implements these five on top of it.
#pragma once
#include <cstdint>
#include <string>

class Buffer;

class ScriptHost {
public:
  virtual ~ScriptHost() = default;

  // out: the source bytes followed by at least one zero byte; raises when missing.
  virtual void LoadSource(const char* name, Buffer& out) = 0;
  // Never accepts the empty name. Asked before VarID, so a constant wins.
  virtual bool FindConstant(const std::string& name, int32_t& value) = 0;
  // The name as written, bank prefix included; ids stay below 2^20.
  virtual bool VarID(const std::string& name, uint32_t& id) = 0;
  // Any 20-bit id a script names; the host decides what ids beyond its cells mean.
  virtual void SetVariable(uint32_t id, int32_t value) = 0;
  virtual int32_t GetVariable(uint32_t id) = 0;
};
