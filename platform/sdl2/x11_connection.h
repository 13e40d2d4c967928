// The file descriptor of the X connection behind an SDL window, kept apart
// from the window system: Xlib's names (Window among them) clash with ours.
#pragma once

struct SDL_Window;

// -1 when the window is not on X11.
int x11_connection_of(SDL_Window* window);
