// ModuleScope: runs the init/exit table in order and in reverse (see module.h).
#include "foundation/module.h"

#include <cstdio>
#include <stdexcept>

#include "foundation/error.h"

namespace {
ModuleTrace tracer = nullptr;
}

void set_module_trace(ModuleTrace trace) { tracer = trace; }

ModuleScope::ModuleScope(std::span<const Module> table) : table_(table) {
  try {
    for (const Module& m : table_) {
      if (tracer) tracer(m.name, true);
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
    const Module& m = table_[--started_];
    if (tracer) tracer(m.name, false);
    if (m.exit) m.exit();
  }
}

void unit_not_started(const char* accessor) {
  char text[256];
  std::snprintf(text, sizeof text, "logical error: %s() used before its unit's init or after its exit", accessor);
  write_error_log(text);
  throw std::logic_error(text);
}
