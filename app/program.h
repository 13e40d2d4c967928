// The program's run once its window exists: the game, then the shutdown.
#pragma once

// run_game() until the quit message, then stops the story's sound, closes
// the sound to new plays before the exit routines run, and writes the
// persistent data. Returns the exit status, decided here alone: 1 when the
// run kept a failure (run_failed(): a fatal script error, no "start",
// running out of memory, persistent data that could not be written, which
// the log says), else 0.
int run_program();
