// X events as SDL passes them on (SDL_SYSWMEVENT), pushed into SDL's queue
// by tests that cannot include Xlib beside the engine's own Window.
#pragma once

namespace test {

enum class XPointer { Enter, Leave, Generic };
enum class XCrossingMode { Normal, Grab, Ungrab };

// Pushes an X pointer event at the root place (root_x, root_y), the place
// (x, y) in the window; false where SDL has no X11. Its message lives until
// the next call of ForgetXEvents.
bool PushXEvent(XPointer kind, int root_x, int root_y, int x, int y, XCrossingMode mode = XCrossingMode::Normal);
void ForgetXEvents();

}  // namespace test
