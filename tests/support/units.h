// Starts the units a test needs as the program does: whatever order they are
// named in, they start by rank (the start-up table's order) and end in
// reverse, so a fault that needs the program's own order shows in tests too.
// Header-only, so fuzz targets, which link no test support, use it as well.
#pragma once
#include <algorithm>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/module.h"

namespace test {

class Units {
public:
  explicit Units(std::span<const Module> rows, ModuleTrace trace = nullptr)
      : rows_(rows.begin(), rows.end()), trace_(trace) {
    for (const Module& row : rows_)
      if (row.rank <= 0) throw std::logic_error(std::string("unit without a rank: ") + row.name);
    std::stable_sort(rows_.begin(), rows_.end(), [](const Module& a, const Module& b) { return a.rank < b.rank; });
    scope_.emplace(rows_, trace_);
  }
  explicit Units(std::initializer_list<Module> rows, ModuleTrace trace = nullptr)
      : Units(std::span<const Module>(rows.begin(), rows.size()), trace) {}
  Units(const Units&) = delete;
  Units& operator=(const Units&) = delete;

  // Ends the set and starts it again, for a table's case that needs its
  // units fresh.
  void Restart() {
    scope_.reset();
    scope_.emplace(rows_, trace_);
  }

private:
  std::vector<Module> rows_;  // outlives the scope over it
  ModuleTrace trace_;
  std::optional<ModuleScope> scope_;
};

// The same for a fixture's SetUp and TearDown: start_units() starts a set,
// end_units() ends the last set started.
inline std::vector<std::unique_ptr<Units>>& started_units() {
  static std::vector<std::unique_ptr<Units>> sets;
  return sets;
}
inline void start_units(std::span<const Module> rows, ModuleTrace trace = nullptr) {
  started_units().push_back(std::make_unique<Units>(rows, trace));
}
inline void start_units(std::initializer_list<Module> rows, ModuleTrace trace = nullptr) {
  start_units(std::span<const Module>(rows.begin(), rows.size()), trace);
}
inline void end_units() {
  if (!started_units().empty()) started_units().pop_back();
}
// Ends the last set started and starts it again, as a second run of the
// program finds its units.
inline void restart_units() {
  if (!started_units().empty()) started_units().back()->Restart();
}

// For a fuzz target: the units stay up to the process's end and are never
// ended; a static's destructor would end them after the statics they use
// (the command registry among them) are gone.
inline void keep_units(std::initializer_list<Module> rows) {
  static auto* const kept = new std::vector<Units*>;
  kept->push_back(new Units(rows));
}

}  // namespace test
