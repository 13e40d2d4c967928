// The keyboard focus and the stacking of the windows of other programs on
// the X connection of the SDL windows: who has the focus, giving it to a
// helper's dialog, and whether the window manager keeps a dialog hidden.
#pragma once
#include <vector>

struct _XDisplay;
struct SDL_SysWMmsg;

// Whether the keyboard focus is on a window of another program: a window
// the window manager manages (without one, a top-level window) that is none
// of `ours`, not transient for one of them, and not of the processes of
// process group `helper` (0: none). No focus, or the root's, is nobody's.
bool x11_focus_elsewhere(_XDisplay* display, const std::vector<unsigned long>& ours, int helper);
// Whether a window manager of today's kind (one that names itself on the
// root) runs: it keeps a full-screen window over the others; twm and no
// manager at all stack windows as their programs raise them.
bool x11_manager_keeps_full_screen_over(_XDisplay* display);
// Gives the keyboard to `window` and raises it: a request to the window
// manager where it takes one, else the focus set directly.
void x11_activate(_XDisplay* display, unsigned long window);
// Whether the keyboard focus is on `window` or a window inside it.
bool x11_has_focus(_XDisplay* display, unsigned long window);
// A focus that fell back to the root or to none (its window gone, with
// nobody to give it on: no window manager, or twm) goes to `window`; a
// focus elsewhere is left alone.
void x11_take_back_focus(_XDisplay* display, unsigned long window);
// Whether the window manager manages a window of process group `group`
// that it keeps unmapped (a tiling manager hides a dialog that is no
// popup of the full-screen window).
bool x11_group_hidden(_XDisplay* display, int group);
// Whether an X event tells that a window lost the keyboard to another
// window: SDL reports a loss about 200 ms late, and not at all when a gain
// follows within that time (a quick Alt+Tab away, back and away again). A
// keyboard grab and its end (a manager's Alt+Tab beginning), and the focus
// moving within the window or only with the pointer, are no loss.
bool x11_focus_out_event(const SDL_SysWMmsg* message);
