// ModuleScope: runs the init/exit table in order and in reverse (see module.h).
#include "foundation/module.h"

#include <cstdio>
#include <stdexcept>

#include "foundation/error.h"

// started_ counts only rows whose init returned or that had none; a row whose init throws is not
// counted, so its exit never runs.
ModuleScope::ModuleScope(std::span<const Module> table, ModuleTrace trace) : table_(table), trace_(trace) {
  try {
    for (const Module& m : table_) {
      if (trace_) trace_(m.name, true);
      if (m.init) m.init();
      ++started_;
    }
  } catch (...) {
    teardown();
    throw;
  }
}

ModuleScope::~ModuleScope() { teardown(); }

void ModuleScope::teardown() {
  while (started_ > 0) {
    // Decrementing before each exit runs the rows in reverse and leaves nothing for a second
    // teardown to undo.
    const Module& m = table_[--started_];
    if (trace_) trace_(m.name, false);
    if (m.exit) m.exit();
  }
}

void unit_not_started(const char* accessor) {
  char text[256];
  std::snprintf(text, sizeof text, "logical error: %s() used before its unit's init or after its exit", accessor);
  write_error_log(text);
  throw std::logic_error(text);
}
