// The bound on the script VM's memory, so a runaway script ends as its
// "out of memory" error instead of filling the machine.
#pragma once
#include <cstddef>

#include "foundation/memory_account.h"
#include "squirrel/squirrel.h"

// TAVI_SCRIPT_MEMORY (MiB, 32 to 2^30) when set and not empty, else the smaller of 2 GiB
// and a quarter of the machine's memory. A value that is no such number is
// logged and the default holds.
size_t script_memory_bound();

// After "out of memory": how much the scripts hold of their bound, and how
// to change it.
void log_script_memory(HSQUIRRELVM vm);

// The pictures (Buffer blocks) the script classes make are charged to the
// open VM's account, inside a ChargeScope of script_memory_account(): null
// while no VM is open. An account outlives its VM, as blocks charged to it
// may; once the VM is closed it counts nothing.
void open_script_memory_account(HSQUIRRELVM vm);
void close_script_memory_account();
MemoryAccount* script_memory_account();
