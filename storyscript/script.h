// The script host: the five services only the game supplies (sources,
// constants, variable names, variable cells).
#pragma once
#include <cstdint>
#include <string>

#include "foundation/buffer.h"

class Script {
public:
  virtual ~Script() = default;

  // out: the source bytes followed by at least one zero byte; raises when missing.
  virtual void LoadSource(const char* name, Buffer& out) = 0;
  // Never accepts the empty name.
  virtual bool FindConstant(const std::string& name, int32_t& value) = 0;
  // The name as written, bank prefix included; ids stay below 2^20.
  virtual bool VarID(const std::string& name, uint32_t& id) = 0;
  virtual void SetVariable(uint32_t id, int32_t value) = 0;
  virtual int32_t GetVariable(uint32_t id) = 0;
};
