// The keys the X server says are held, as SDL key codes: a window that gets
// the focus back is sent the auto-repeats of a key pressed in another, which
// SDL takes for fresh presses.
#pragma once
#include <cstdint>
#include <vector>

struct _XDisplay;

// The keys held now that the engine gives input codes for (no modifiers,
// letters or digits), as SDL key codes; empty without a display.
std::vector<int32_t> x11_keys_held(_XDisplay* display);
