// Standard input, output and error as the program finds them: a launcher
// may start it with any of them closed (`tavi GAME 2>&-`).
#pragma once

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed (where
// /dev/null cannot be opened, the root folder, read-only: a write to it
// fails at once). Call it first in main, before anything makes a
// descriptor: else the first file the program opens takes the number, and
// every line meant for stderr lands in it.
void claim_standard_descriptors() noexcept;
