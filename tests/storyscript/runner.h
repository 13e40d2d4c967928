// Compiles sources with the fake host and runs them on a bare instance.
#pragma once
#include <string>
#include <vector>

#include "storyscript/script_state.h"
#include "tests/support/fake_host.h"

namespace storytest {

class TestState : public ScriptState {
public:
  using ScriptState::ScriptState;
  void Jump(const std::string& name) override { jumps.push_back(name); }
  void Call(const std::string& name) override { calls.push_back(name); }
  std::vector<std::string> jumps, calls;
};

// The index of the i-th entry of the constant pool in an operand.
constexpr uint32_t pool(uint32_t i) { return 128 + i; }

// Runs every slice to the end; returns the number of slices that ended with true.
inline int run_to_end(ScriptState& state, int limit = 100000) {
  int slices = 0;
  while (state.Run() && ++slices < limit) {
  }
  return slices;
}

}  // namespace storytest
