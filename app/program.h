// The program's run once its window exists: the game, then the shutdown.
#pragma once

// run_game() until the quit message, then stops the story's sound, closes
// the sound to new plays before the exit routines run, and writes the
// persistent data. Returns run_game()'s exit status, or 1 when the
// persistent data could not be written (the log says so).
int run_program();
