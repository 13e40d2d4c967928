// A story host for the fuzz targets: every script name leads to the
// fuzzer's input, the constant K and one- or two-letter variable names exist.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>

#include "storyscript/script.h"

namespace fuzz {

class StoryHost : public Script {
public:
  explicit StoryHost(const std::string& source) : source_(source) {}
  void LoadSource(const char*, Buffer& out) override {
    out.Create(static_cast<int32_t>(source_.size()) + 1);
    std::memcpy(out.Data(), source_.data(), source_.size());
  }
  bool FindConstant(const std::string& name, int32_t& value) override {
    if (name != "K") return false;
    value = 7;
    return true;
  }
  bool VarID(const std::string& name, uint32_t& id) override {
    if (name.empty() || name.size() > 2) return false;
    id = static_cast<uint8_t>(name[0]) * 8 + (name.size() > 1 ? 1 : 0);
    return true;
  }
  void SetVariable(uint32_t id, int32_t value) override { cells_[id % 4000] = value; }
  int32_t GetVariable(uint32_t id) override { return cells_[id % 4000]; }

private:
  std::string source_;
  int32_t cells_[4000] = {};
};

}  // namespace fuzz
