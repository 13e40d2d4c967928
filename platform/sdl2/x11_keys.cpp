// The keys held on the X server (see x11_keys.h).
#include "platform/sdl2/x11_keys.h"

#include <SDL.h>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace {

struct KeyPair {
  KeySym sym;
  SDL_Keycode key;
};

// The keys of the accelerators (their virtual keys in sdl_window_system.cpp).
constexpr KeyPair kKeys[] = {
    {XK_Escape, SDLK_ESCAPE}, {XK_Return, SDLK_RETURN}, {XK_KP_Enter, SDLK_KP_ENTER}, {XK_space, SDLK_SPACE},
    {XK_Tab, SDLK_TAB},       {XK_Left, SDLK_LEFT},     {XK_Right, SDLK_RIGHT},        {XK_Up, SDLK_UP},
    {XK_Down, SDLK_DOWN},     {XK_Prior, SDLK_PAGEUP},  {XK_Next, SDLK_PAGEDOWN},      {XK_Home, SDLK_HOME},
    {XK_End, SDLK_END},       {XK_Insert, SDLK_INSERT}, {XK_Delete, SDLK_DELETE},      {XK_BackSpace, SDLK_BACKSPACE},
    {XK_Pause, SDLK_PAUSE},
};

// F1 to F12 run consecutively in both X keysyms and SDL key codes, so they map by offset: XK_F3
// gives SDLK_F1 + 2. Other keys come from kKeys, and any key missing from it gives 0, which the
// caller drops.
SDL_Keycode key_of(KeySym sym) {
  if (sym >= XK_F1 && sym <= XK_F12) return SDLK_F1 + static_cast<SDL_Keycode>(sym - XK_F1);
  for (const KeyPair& pair : kKeys)
    if (pair.sym == sym) return pair.key;
  return 0;
}

}  // namespace

std::vector<int32_t> x11_keys_held(_XDisplay* display) {
  std::vector<int32_t> held;
  if (!display) return held;
  // XQueryKeymap sets one bit per key code, 32 bytes for 256 codes. Code 38 is bit 6 of byte 4.
  char keys[32] = {};
  XQueryKeymap(display, keys);
  // X key codes start at 8, so the lower bits are never keys.
  for (int code = 8; code < 256; ++code) {
    if (!(keys[code / 8] & (1 << (code % 8)))) continue;
    // Group 0, level 0 gives the unshifted symbol, so Shift held with a key does not change the
    // key found.
    const SDL_Keycode key = key_of(XkbKeycodeToKeysym(display, static_cast<KeyCode>(code), 0, 0));
    if (key) held.push_back(key);
  }
  return held;
}
#else
// Without the X11 driver, no keys are ever held.
std::vector<int32_t> x11_keys_held(_XDisplay*) { return {}; }
#endif
