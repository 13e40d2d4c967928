// A script host for the fuzzers: every script is empty, and the 4000 cells
// the save data reads into.
#pragma once
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "foundation/buffer.h"
#include "storyscript/script.h"

class FuzzHost : public Script {
public:
  void LoadSource(const char*, Buffer& out) override { out.Create(1); }
  bool FindConstant(const std::string&, int32_t&) override { return false; }
  bool VarID(const std::string&, uint32_t&) override { return false; }
  void SetVariable(uint32_t id, int32_t value) override {
    if (id < cells.size()) cells[id] = value;
  }
  int32_t GetVariable(uint32_t id) override { return id < cells.size() ? cells[id] : 0; }
  std::vector<int32_t> cells = std::vector<int32_t>(4000, 0);
};

// The error log lands in a private folder, removed at exit.
inline void fuzz_work_dir() {
  static std::string dir;
  char pattern[] = "/tmp/tavi-fuzz-XXXXXX";
  if (!mkdtemp(pattern) || chdir(pattern) != 0) std::abort();
  dir = pattern;
  std::atexit([] {
    unlink((dir + "/ERROR.txt").c_str());
    rmdir(dir.c_str());
  });
}
