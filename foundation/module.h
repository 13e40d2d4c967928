// Explicit module start-up: C++ leaves the order of static constructors across
// files undefined, so each unit offers an init/exit pair and the program runs
// them from one table, tearing them down in reverse.
#pragma once
#include <cstddef>
#include <memory>
#include <optional>
#include <span>

// A unit's row, declared beside the unit. The rank is its place in the
// program's start-up order: the table lists the rows by rank, and a test
// that starts a few units starts them by rank too, so it sees them in the
// order the program makes them.
struct Module {
  const char* name;
  void (*init)();
  void (*exit)();
  int rank = 0;
};

// Called before each unit's init (starting) and exit (!starting), whether
// or not the unit has one; lets a test see the order. Null: none.
using ModuleTrace = void (*)(const char* name, bool starting);

// Runs every init in order; if one throws, the units already started are torn
// down in reverse and the exception passes on. The trace, if any, sees every
// row of this scope.
class ModuleScope {
public:
  explicit ModuleScope(std::span<const Module> table, ModuleTrace trace = nullptr);
  ~ModuleScope();
  ModuleScope(const ModuleScope&) = delete;
  ModuleScope& operator=(const ModuleScope&) = delete;

private:
  void teardown();
  std::span<const Module> table_;
  ModuleTrace trace_;
  std::size_t started_ = 0;
};

// What a unit's accessor raises when asked before its init or after its exit:
// a logic error, logged, naming the accessor.
[[noreturn]] void unit_not_started(const char* accessor);

// The accessor's whole body for a unit's state held in a unique_ptr.
template <class T>
T& unit_state(const std::unique_ptr<T>& state, const char* accessor) {
  if (!state) unit_not_started(accessor);
  return *state;
}

// The same for a unit's state made in place, in a std::optional.
template <class T>
T& unit_state(std::optional<T>& state, const char* accessor) {
  if (!state) unit_not_started(accessor);
  return *state;
}
