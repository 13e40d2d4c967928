// The X connection behind an SDL window, kept apart from the window system:
// Xlib's names (Window among them) clash with ours.
#pragma once
#include <vector>

struct SDL_Window;
struct SDL_SysWMmsg;
struct _XDisplay;

// Xlib's display of the window; null when the window is not on X11.
_XDisplay* x11_display_of(SDL_Window* window);
// Replaces Xlib's default error handler, which ends the program, with one
// that logs the error to stderr and goes on: a window manager starting or
// going away turns a request about a window into an error at any moment.
// A lost connection to the display ends the game (exit 1) with a line in
// the log, where Xlib's own handler could wait for ever on stderr.
// Install after the video system started (SDL puts its own first).
void x11_keep_errors_non_fatal();
// The file descriptor of the display's connection.
int x11_connection_number(_XDisplay* display);
// Sends the requests Xlib holds back, and tells whether events it has
// already read from the connection wait in its queue: anything that read the
// connection since the last drain (a reply, a present) leaves them there,
// where a wait on the connection does not see them.
bool x11_events_queued(_XDisplay* display);
// The X window of an SDL window; 0 when it is not on X11.
unsigned long x11_window_of(SDL_Window* window);
// Makes the shown top-level windows of the processes of process group
// `group` that are transient for no window transient for `owner`. `seen`
// keeps the windows looked at (across calls for one group), so each is
// asked once. The first top-level window the group shows; 0 while none.
unsigned long x11_adopt_windows(_XDisplay* display, unsigned long owner, int group, std::vector<unsigned long>& seen);

// Asks the window manager to keep the client area itself where it is put
// (static gravity), whatever frame it adds; false when the window is not on X11.
bool x11_place_client_area(SDL_Window* window);
// Moves the window so that its client area lands at (x, y) on the screen;
// false when the window is not on X11.
bool x11_move_client_area(SDL_Window* window, int x, int y);
// Writes the old-style window name (WM_NAME) from UTF-8: Latin-1 text as
// STRING, anything else as COMPOUND_TEXT, as the window managers that read
// only that name expect.
void x11_set_old_style_name(SDL_Window* window, const char* utf8);
// The frame the window manager puts around the window (left, top, right,
// bottom), as it says (_NET_FRAME_EXTENTS) or, from one that says nothing,
// as its frame window lies around ours. False, all 0, while it is not known.
// A manager that estimates frames when asked is given up to wait_ms for its
// answer; one that answers only once the window shows (fluxbox) is not
// waited for, and the frame comes later as a frame event.
bool x11_frame_of(SDL_Window* window, int& left, int& top, int& right, int& bottom, int wait_ms = 0);
// Asks a window manager for its estimate of the frame of a window not yet
// shown; the answer comes (if ever) as a frame event. Some answer only once
// the window shows.
void x11_ask_frame(SDL_Window* window);
// The X window whose frame an X event (SDL's system message) may tell of:
// its _NET_FRAME_EXTENTS changed, a window manager put it into a frame of
// its own, or it was moved or sized; 0 for any other event.
unsigned long x11_frame_event(const SDL_SysWMmsg* message);
// The X window an X event (SDL's system message) tells was destroyed; 0 for
// any other event.
unsigned long x11_destroyed_event(const SDL_SysWMmsg* message);
// The X window a key press or release (SDL's system message) went to, and
// whether Alt was held at it; 0 for any other event.
unsigned long x11_key_event(const SDL_SysWMmsg* message, bool& alt);
// Where the pointer was at a pointer event (SDL's system message), on the
// screen and in the event's window, and whether it was the pointer's
// crossing into or out of a window (which a window moved under a still
// pointer makes too); false for any other event.
bool x11_pointer_event(const SDL_SysWMmsg* message, int& root_x, int& root_y, int& x, int& y, bool& crossing);
// Whether the window still exists on the server, asked with its errors
// caught (another program may have destroyed it); true without a display.
bool x11_window_exists(_XDisplay* display, unsigned long window);
// Whether a window manager of today's kind runs: one whose window, named on
// the root, names itself too (a killed one leaves the root's mark behind);
// false without a display.
bool x11_manager_names_itself(_XDisplay* display);
// Waits until the server has handled every request sent, so that the events
// it made before are on their way; nothing without a display.
void x11_sync(_XDisplay* display);
// Whether the window manager lists `name` among the hints it supports
// (false without X11).
bool x11_supports(_XDisplay* display, const char* name);
// The usable area where the window manager publishes no work area (i3):
// the box given less the struts of the docks (bars) shown on the screen.
// False, the box unchanged, where it publishes one (SDL reads that) or no
// dock keeps a strut.
bool x11_area_off_docks(_XDisplay* display, int& x, int& y, int& width, int& height);
// Makes a helper's shown window fit the area with its frame where it does
// not: no larger than the area holds (a file chooser's own size is larger
// than a small screen) and centred on it. True when it was changed.
bool x11_fit_window(_XDisplay* display, unsigned long window, int x, int y, int width, int height);
