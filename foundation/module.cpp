#include "foundation/module.h"

ModuleScope::ModuleScope(std::span<const Module> table) : table_(table) {
  try {
    for (const Module& m : table_) {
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
    if (m.exit) m.exit();
  }
}
