// The program's start-up table (see modules.cpp).
#pragma once
#include <span>

#include "foundation/module.h"

// Every unit's init/exit pair in start-up order; ModuleScope runs it.
std::span<const Module> program_modules();

// The rows of the units the program itself keeps.
extern const Module kSaveRecordsUnit;
extern const Module kPathConverterUnit;
extern const Module kCloseCheckUnit;

// How every unit keeps its state:
// - What a unit owns is made by its init and destroyed by its exit: one
//   struct of the unit's state in a std::optional (the stage, the view, the
//   sound channels, the shell with its main window and script host) or an
//   object in a unique_ptr (the archives); a unit whose commands are its whole state
//   (the call and load commands) hands them to the registry to keep
//   (register_kept_command). A second
//   init starts from a fresh state by construction. Its accessors raise
//   unit_not_started() before init or after exit, one logic error naming
//   the accessor. Nothing is made on first use.
// - Tests start the units they need through their rows, in the table's
//   order (tests/support/units.h), never a reset of their own; only a
//   unit's own test of its init and exit calls the pair by hand.
// - Back ends (window system, sound output, fonts, movie opener, clock) are
//   installed by main or by a test around the table, and taken away after.
// Left outside on purpose: the command registry, which every unit with
//   commands fills and none owns (programs without the table, the compiler's
//   tests and benchmarks, fill it too), so it exists from the first
//   registration; the game folder, set by main before the table runs (it is
//   the working folder and the error log's place) or else the program's own
//   folder, found when first asked; foundation's process-wide record (the
//   error log, written before the first unit and after the last; the run's
//   failure, read after the table is torn down; the clock, which main and
//   the tests set around the table; the kept blocks, which must outlive
//   every static); and what main installs in the platform (the back ends,
//   the movie module, loaded when a game first plays a movie, and the close
//   signals, which may come at any moment).
