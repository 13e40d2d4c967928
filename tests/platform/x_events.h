// X events as SDL passes them on (SDL_SYSWMEVENT), pushed into SDL's queue
// by tests that cannot include Xlib beside the engine's own Window.
#pragma once

namespace test {

enum class XPointer { Enter, Leave, Generic };
enum class XCrossingMode { Normal, Grab, Ungrab };

// Pushes an X pointer event at the root place (x, y); false where SDL has
// no X11. Its message lives until the next call of ForgetXEvents.
bool PushXEvent(XPointer kind, int x, int y, XCrossingMode mode = XCrossingMode::Normal);
void ForgetXEvents();

}  // namespace test
