// The thread's charge scope (see memory_account.h).
#include "foundation/memory_account.h"

namespace {
// Each thread keeps its own innermost account, so scopes on different threads never see one
// another.
thread_local MemoryAccount* current_account = nullptr;
}  // namespace

// The outer scope's account is saved here and put back by the destructor.
ChargeScope::ChargeScope(MemoryAccount* account) : previous_(current_account) { current_account = account; }

ChargeScope::~ChargeScope() { current_account = previous_; }

MemoryAccount* ChargeScope::Current() { return current_account; }
