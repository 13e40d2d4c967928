// How the game ends, in one place: the close (the window's close button, a
// close signal, QuitGame or .quit, a failure), the quit the pump sees, the
// grace that running code has after the close, and the one verdict that
// wait(), Sleep(), the VM's interrupt hook and every engine loop ask. The
// platform only reports facts (a close signal came, a close waits in the
// event queue); what follows from them is decided here.
//
// The rule, in wall time: at the close the main window goes at once. The
// game's code then has kCloseGraceMs to end: a clean-up that returns within
// it (a fade paced by wait() or Sleep(), a file written) ends the game as
// any close does. Code still running when the grace is over, whatever it
// does (waiting, sleeping, computing, inside try), is stopped: one line
// names its place, the run fails (exit status 1), static.sav is written.
// No count of calls enters into it.
#pragma once
#include <cstdint>

#include "squirrel/squirrel.h"

constexpr uint32_t kCloseGraceMs = 5000;
// How often running code that does not pump looks in the event queue for
// the window's close: a look costs a round trip to the window system.
constexpr uint32_t kLookForCloseMs = 50;
// The VM steps (backward jumps and calls) between two asks of the interrupt
// hook; an ask costs a clock read.
constexpr SQInteger kCloseCheckSteps = 10000;

enum class Ending {
  kPlaying,  // no close yet
  kClosing,  // closed: waits give 0 at once, code has the rest of the grace
  kOver,     // the grace is over: running code must stop
};

// The verdict. While playing it looks for a close the platform reported
// (a close signal at once, the window's close in the event queue about
// every kLookForCloseMs); once it finds one the main window goes and the
// grace starts. kPlaying while the shell is not running.
Ending ending_verdict();
// The same without looking: for code inside the pump (a repaint) that must
// not serve a close itself.
bool game_closing();
// A close asked for within the game (QuitGame, .quit, a failure) or the
// quit the pump has seen: the grace starts now, unless it started before.
void close_begun();
// For running code (the interrupt hook, wait(), Sleep()): true once the
// grace is over, with one line naming the code at `level` of vm's stack
// (0 is the running function; 1 is its caller, for a native) and the run
// failed; then true every time, so no try/catch swallows it.
bool code_must_stop(HSQUIRRELVM vm, SQInteger level);
// Sleep(): blocks ms without pumping, but looks for the close meanwhile;
// false when the grace ended during it (code_must_stop said so at level).
bool sleep_unless_over(int32_t ms, HSQUIRRELVM vm, SQInteger level);
