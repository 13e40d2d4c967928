// The script VM's memory bound (see script_memory.h).
#include "sqbind/script_memory.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "foundation/block_pool.h"
#include "foundation/error.h"

namespace {

// A picture refused by the bound since the last report.
bool refused_by_bound = false;

constexpr uint64_t kMiB = 1024 * 1024;
// Below this the sample game (a 1280x720 title, its menus) does not play.
constexpr uint64_t kLeastMiB = 32;
// Beyond what a 32-bit build of the game could hold at all.
constexpr uint64_t kMostMiB = uint64_t(1) << 30;

uint64_t default_bound() {
  const uint64_t quarter = physical_memory() / 4;
  return quarter ? std::min<uint64_t>(2048 * kMiB, quarter) : 2048 * kMiB;
}

class ScriptAccount final : public MemoryAccount {
public:
  ScriptAccount(HSQUIRRELVM vm, ScriptAccount* older) : vm_(vm), older_(older) {}
  bool Charge(size_t bytes) override {
    if (vm_ && sq_chargememory(vm_, bytes)) return true;
    refused_by_bound = vm_ != nullptr;
    return false;
  }
  void Release(size_t bytes) override {
    if (vm_) sq_releasememory(vm_, bytes);
  }
  void Close() { vm_ = nullptr; }

private:
  HSQUIRRELVM vm_;
  ScriptAccount* older_;  // kept, never freed: a block may still name it
};

ScriptAccount* newest_account = nullptr;
ScriptAccount* open_account = nullptr;

}  // namespace

void open_script_memory_account(HSQUIRRELVM vm) {
  close_script_memory_account();
  newest_account = new ScriptAccount(vm, newest_account);
  open_account = newest_account;
}

void close_script_memory_account() {
  if (open_account) open_account->Close();
  open_account = nullptr;
}

MemoryAccount* script_memory_account() { return open_account; }

size_t script_memory_bound() {
  const char* value = std::getenv("TAVI_SCRIPT_MEMORY");
  if (!value || !*value) return default_bound();
  char* end = nullptr;
  const unsigned long long mib = std::strtoull(value, &end, 10);
  if (*value >= '0' && *value <= '9' && !*end && mib >= kLeastMiB && mib <= kMostMiB) return mib * kMiB;
  const uint64_t bound = default_bound();
  log_message("TAVI_SCRIPT_MEMORY=%s: not a number of MiB from %llu to %llu; the scripts' bound stays %llu MiB", value,
              (unsigned long long)kLeastMiB, (unsigned long long)kMostMiB, (unsigned long long)(bound / kMiB));
  return bound;
}

void log_script_memory(HSQUIRRELVM vm) {
  if (!vm) return;
  // Said only when the bound was the cause: a picture it refused, or the
  // scripts holding half of it at least (a value that doubles is refused
  // from there on). Else the machine itself ran out, and the bound line
  // would point at the wrong cause.
  const bool refused = refused_by_bound;
  refused_by_bound = false;
  if (!refused && sq_getmemoryused(vm) < sq_getmemorylimit(vm) / 2) return;
  log_message("the scripts hold %llu MiB of their bound of %llu MiB (TAVI_SCRIPT_MEMORY=MiB sets it)",
              (unsigned long long)(sq_getmemoryused(vm) / kMiB), (unsigned long long)(sq_getmemorylimit(vm) / kMiB));
}
