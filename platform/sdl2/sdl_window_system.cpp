// The SDL2 window system (see sdl_window_system.h).
#include "platform/sdl2/sdl_window_system.h"

#include <SDL.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "foundation/codepage.h"
#include "platform/sdl2/x11_connection.h"
#include "platform/sdl2/x11_focus.h"
#include "platform/sdl2/x11_keys.h"
#include "platform/window.h"

namespace {

// Every byte in the signal pipe is a wake-up, whatever it holds; only
// stop_fd (an eventfd, whose write never waits) ends the thread.
void wake_on_signals(Uint32 wake_event, int wake_fd, int stop_fd) {
  for (;;) {
    pollfd fds[2] = {{close_signal_fd(), POLLIN, 0}, {stop_fd, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents) return;
    if (!fds[0].revents) continue;
    char bytes[64];
    const ssize_t n = read(close_signal_fd(), bytes, sizeof bytes);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return;  // the pipe is gone: nothing more will come
    SDL_Event event{};
    event.type = wake_event;
    SDL_PushEvent(&event);
    if (wake_fd >= 0) eventfd_write(wake_fd, 1);
  }
}

// Drivers that show no window: SDL falls back to them without a display.
bool shows_windows(const char* driver) {
  return driver && std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0 &&
         std::strcmp(driver, "evdev") != 0;
}

// Windows another program destroyed on the X server: SDL still holds them
// and would wait for their unmapping, or fail on their destruction, at any
// request about them, so they are no longer SDL's windows to us. SDL never
// gives an id twice.
std::vector<WindowHandle> gone_windows;

bool gone(WindowHandle window) {
  return std::find(gone_windows.begin(), gone_windows.end(), window) != gone_windows.end();
}

SDL_Window* native(WindowHandle window) {
  return gone(window) ? nullptr : SDL_GetWindowFromID(static_cast<Uint32>(window));
}

uintptr_t mouse_flags(Uint32 buttons) {
  uintptr_t flags = 0;
  if (buttons & SDL_BUTTON_LMASK) flags |= MK_LBUTTON;
  if (buttons & SDL_BUTTON_RMASK) flags |= MK_RBUTTON;
  if (buttons & SDL_BUTTON_MMASK) flags |= MK_MBUTTON;
  SDL_Keymod mod = SDL_GetModState();
  if (mod & KMOD_SHIFT) flags |= MK_SHIFT;
  if (mod & KMOD_CTRL) flags |= MK_CONTROL;
  return flags;
}

// A window surface SDL has just made is fresh (shared) memory: its pages
// taken in one call cost far less than a fault for each of them as the first
// frame is written. Only advice: where it fails, the writes fault as before.
void populate(const SDL_Surface* surface) {
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t pixels = reinterpret_cast<uintptr_t>(surface->pixels);
  const uintptr_t start = pixels & ~(page - 1);
  const uintptr_t end = pixels + static_cast<uintptr_t>(surface->pitch) * static_cast<uintptr_t>(surface->h);
  madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
}

// How long showing a window waits for its first paint at most: a server
// that never paints it must not hold the start.
constexpr Uint64 kShowMs = 3000;

// How long the first ask for a window's frame waits for the manager's
// estimate at most.
constexpr int kFrameWaitMs = 50;

}  // namespace

uint32_t virtual_key_of(int32_t key) {
  if (key >= SDLK_a && key <= SDLK_z) return static_cast<uint32_t>('A' + (key - SDLK_a));
  if (key >= SDLK_0 && key <= SDLK_9) return static_cast<uint32_t>('0' + (key - SDLK_0));
  if (key >= SDLK_F1 && key <= SDLK_F12) return VK_F1 + static_cast<uint32_t>(key - SDLK_F1);
  switch (key) {
    case SDLK_RETURN: case SDLK_KP_ENTER: return VK_RETURN;
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_SPACE: return VK_SPACE;
    case SDLK_BACKSPACE: return VK_BACK;
    case SDLK_TAB: return VK_TAB;
    case SDLK_PAUSE: return VK_PAUSE;
    case SDLK_PAGEUP: return VK_PRIOR;
    case SDLK_PAGEDOWN: return VK_NEXT;
    case SDLK_HOME: return VK_HOME;
    case SDLK_END: return VK_END;
    case SDLK_INSERT: return VK_INSERT;
    case SDLK_DELETE: return VK_DELETE;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_UP: return VK_UP;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_DOWN: return VK_DOWN;
    case SDLK_LCTRL: case SDLK_RCTRL: return VK_CONTROL;
    case SDLK_LSHIFT: case SDLK_RSHIFT: return VK_SHIFT;
    case SDLK_LALT: case SDLK_RALT: return VK_MENU;
    default: return 0;
  }
}

void skip_absent_session_bus() {
  if (std::getenv("DBUS_SESSION_BUS_ADDRESS")) return;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  struct stat bus{};
  if (runtime && stat((std::string(runtime) + "/bus").c_str(), &bus) == 0 && S_ISSOCK(bus.st_mode)) return;
  // An address of no known transport: libdbus fails at once, as it would
  // after dbus-launch found no bus.
  setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
}

bool SdlWindowSystem::Init(std::string& error) {
  if (initialised_) return true;
  // Frames go to the window surface as plain copies (XShm on X11), never
  // through a GL renderer with its threads and its scaling of its own.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // SDL's own handlers only queue SDL_QUIT, which a wait does not notice.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // The click that focuses the window counts, as in most programs: SDL drops
  // a click that comes within a few milliseconds of the focus, and a window
  // manager that focuses on click (or follows the pointer) sends just that.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  // SDL iconifies a full-screen window at any loss of the focus, also to a
  // dialog of the game's own; FocusLost() does it only for another program.
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = SDL_GetError();
    return false;
  }
  // SDL's own handler passes an error on to Xlib's, which exits.
  x11_keep_errors_non_fatal();
  const char* chosen = SDL_getenv("SDL_VIDEODRIVER");
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!(chosen && *chosen) && !shows_windows(driver)) {
    error = std::string("no video driver that shows a window (SDL chose \"") + (driver ? driver : "") + "\")";
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  SDL_EventState(SDL_DROPFILE, SDL_DISABLE);
  SDL_EventState(SDL_DROPTEXT, SDL_DISABLE);
  // The X events themselves too: a window manager tells of a window's frame
  // through a property SDL reads only for itself.
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  install_close_signals();
  wake_event_ = SDL_RegisterEvents(1);
  // A signal that came before is still in the pipe: it wakes the first wait.
  if (wake_event_ != static_cast<Uint32>(-1) && close_signal_fd() >= 0 &&
      (stop_waker_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) >= 0) {
    wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    signal_waker_ = std::thread(wake_on_signals, wake_event_, wake_fd_, stop_waker_fd_);
  }
  initialised_ = true;
  return true;
}

SdlWindowSystem::~SdlWindowSystem() {
  // The handlers stay: a close signal in the last moments of a run still
  // ends it in order.
  if (signal_waker_.joinable()) {
    eventfd_write(stop_waker_fd_, 1);
    signal_waker_.join();
    if (wake_fd_ >= 0) close(wake_fd_);
    wake_fd_ = -1;
  }
  if (stop_waker_fd_ >= 0) close(stop_waker_fd_);
  stop_waker_fd_ = -1;
  TakeBack();
  for (WindowHandle w : windows_) {
    Forget(w);
    if (SDL_Window* win = native(w)) SDL_DestroyWindow(win);
  }
  // SDL's own end destroys the windows it holds, the gone ones too; the
  // process ends soon after, and the server lets go with the connection.
  if (initialised_ && !abandoned_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

WindowHandle SdlWindowSystem::CreateNative(const std::string& title, int32_t x, int32_t y,
                                           int32_t width, int32_t height, uint32_t style,
                                           std::string& error) {
  if (!initialised_ && !Init(error)) return 0;
  Uint32 flags = SDL_WINDOW_HIDDEN;
  if (style & WS_POPUP || !(style & WS_CAPTION)) flags |= SDL_WINDOW_BORDERLESS;
  SDL_Window* win = SDL_CreateWindow(cp932_to_utf8(title).c_str(), x, y, width, height, flags);
  if (!win) {
    error = SDL_GetError();
    return 0;
  }
  WindowHandle handle = SDL_GetWindowID(win);
  windows_.push_back(handle);
  if (!x_display_ && (x_display_ = x11_display_of(win))) x_connection_ = x11_connection_number(x_display_);
  // Placed by its client area from the start, with the frame around it.
  x11_place_client_area(win);
  x11_set_old_style_name(win, cp932_to_utf8(title).c_str());
  // Its frame, known by the time it is placed where the manager answers at
  // once; others answer later, and the window is placed again then.
  x11_ask_frame(win);
  return handle;
}

void SdlWindowSystem::Forget(WindowHandle window) {
  if (gone(window)) {
    abandoned_ = true;
    return;
  }
  // Its destruction may not have been read yet (a close signal right after).
  SDL_Window* win = SDL_GetWindowFromID(static_cast<Uint32>(window));
  if (!win || !x_display_ || x11_window_exists(x_display_, x11_window_of(win))) return;
  gone_windows.push_back(window);
  abandoned_ = true;
}

void SdlWindowSystem::DestroyNative(WindowHandle window) {
  if (window == lent_window_) TakeBack();
  Forget(window);
  if (SDL_Window* win = native(window)) SDL_DestroyWindow(win);
  windows_.erase(std::remove(windows_.begin(), windows_.end(), window), windows_.end());
}

void SdlWindowSystem::Show(WindowHandle window, bool show) {
  SDL_Window* win = native(window);
  if (!win) return;
  if (!show) {
    SDL_HideWindow(win);
    return;
  }
  const bool hidden = SDL_GetWindowFlags(win) & SDL_WINDOW_HIDDEN;
  SDL_ShowWindow(win);
  if (!hidden || x_connection_ < 0) return;
  // The messages a window gets as it shows (its first paint, its place, the
  // focus a window manager gives it alongside) come in now, queued: a game's
  // first timed wait would otherwise end at them.
  exposed_ = 0;
  const Uint64 end = SDL_GetTicks64() + kShowMs;
  for (Drain(); exposed_ != window && !close_requested();) {
    const Uint64 now = SDL_GetTicks64();
    if (now >= end) break;
    if (WaitForInput(static_cast<int32_t>(end - now))) Drain();
  }
  Drain();
}

void SdlWindowSystem::Minimize(WindowHandle window) {
  if (SDL_Window* win = native(window)) SDL_MinimizeWindow(win);
}

void SdlWindowSystem::SetTitle(WindowHandle window, const std::string& title) {
  if (SDL_Window* win = native(window)) {
    const std::string utf8 = cp932_to_utf8(title);
    SDL_SetWindowTitle(win, utf8.c_str());
    // SDL writes the UTF-8 bytes into WM_NAME labelled Latin-1.
    x11_set_old_style_name(win, utf8.c_str());
  }
}

void SdlWindowSystem::SetStyle(WindowHandle window, uint32_t style, uint32_t ex_style) {
  SDL_Window* win = native(window);
  if (!win) return;
  if (window == lent_window_) TakeBack();
  SDL_SetWindowBordered(win, (style & WS_POPUP) || !(style & WS_CAPTION) ? SDL_FALSE : SDL_TRUE);
  SDL_SetWindowAlwaysOnTop(win, ex_style & WS_EX_TOPMOST ? SDL_TRUE : SDL_FALSE);
  if (style & WS_VISIBLE) Show(window, true);
}

void SdlWindowSystem::SetPlacement(WindowHandle window, int32_t x, int32_t y, int32_t width,
                                   int32_t height) {
  SDL_Window* win = native(window);
  if (!win) return;
  if (window == lent_window_) TakeBack();
  SDL_SetWindowSize(win, width, height);
  // SDL moves the frame by the frame's size as it last knew it (none while
  // full screen, none ever under a window manager that does not tell it):
  // the client area would land a title bar's height off each time.
  if (!x11_move_client_area(win, x, y)) SDL_SetWindowPosition(win, x, y);
}

Rect SdlWindowSystem::GetPlacement(WindowHandle window) {
  Rect r;
  if (SDL_Window* win = native(window)) {
    SDL_GetWindowPosition(win, &r.left, &r.top);
    SDL_GetWindowSize(win, &r.width, &r.height);
  }
  return r;
}

DisplayMode SdlWindowSystem::DesktopMode() {
  SDL_DisplayMode m{};
  if (SDL_GetDesktopDisplayMode(0, &m) != 0) return DisplayMode{};
  return DisplayMode{m.w, m.h, static_cast<int32_t>(SDL_BITSPERPIXEL(m.format))};
}

bool SdlWindowSystem::ShowsWindows() { return shows_windows(SDL_GetCurrentVideoDriver()); }

Rect SdlWindowSystem::UsableArea() {
  SDL_Rect r{};
  if (SDL_GetDisplayUsableBounds(0, &r) != 0) return WindowSystem::UsableArea();
  // SDL reads only a published work area; i3 publishes none and keeps its
  // bar's strut clear all the same.
  if (x_display_) x11_area_off_docks(x_display_, r.x, r.y, r.w, r.h);
  return Rect{r.x, r.y, r.w, r.h};
}

WindowFrame SdlWindowSystem::FrameOf(WindowHandle window) {
  WindowFrame frame;
  // The first ask, before the window shows, waits a moment for a manager
  // that estimates frames when asked (openbox, within milliseconds): placed
  // without it, the window would show with its title bar off the screen and
  // then move. One that tells it only once the window shows (fluxbox) is not
  // waited for: it comes as a frame event, and the window is placed again.
  const bool first = std::find(frames_asked_.begin(), frames_asked_.end(), window) == frames_asked_.end();
  if (first) frames_asked_.push_back(window);
  x11_frame_of(native(window), frame.left, frame.top, frame.right, frame.bottom, first ? kFrameWaitMs : 0);
  return frame;
}

std::vector<DisplayMode> SdlWindowSystem::DisplayModes() {
  std::vector<DisplayMode> modes;
  int n = SDL_GetNumDisplayModes(0);
  for (int i = 0; i < n; ++i) {
    SDL_DisplayMode m{};
    if (SDL_GetDisplayMode(0, i, &m) == 0)
      modes.push_back(DisplayMode{m.w, m.h, static_cast<int32_t>(SDL_BITSPERPIXEL(m.format))});
  }
  return modes;
}

bool SdlWindowSystem::EnterFullScreen(WindowHandle window, const DisplayMode& mode,
                                      std::string& error) {
  SDL_Window* win = native(window);
  if (!win) {
    error = "no window";
    return false;
  }
  if (window == lent_window_) TakeBack();
  int n = SDL_GetNumDisplayModes(0);
  for (int i = 0; i < n; ++i) {
    SDL_DisplayMode m{};
    if (SDL_GetDisplayMode(0, i, &m) != 0 || m.w != mode.width || m.h != mode.height ||
        static_cast<int32_t>(SDL_BITSPERPIXEL(m.format)) != mode.bits)
      continue;
    if (SDL_SetWindowDisplayMode(win, &m) == 0 && SDL_SetWindowFullscreen(win, SDL_WINDOW_FULLSCREEN) == 0)
      return true;
    break;
  }
  error = SDL_GetError();
  return false;
}

void SdlWindowSystem::LeaveFullScreen(WindowHandle window) {
  if (window == lent_window_) TakeBack();
  if (SDL_Window* win = native(window)) SDL_SetWindowFullscreen(win, 0);
}

bool SdlWindowSystem::Present(WindowHandle window, const uint8_t* pixels, int32_t width,
                              int32_t height, int32_t pitch, const Rect* target) {
  SDL_Window* win = native(window);
  if (lent_.Data() && (window != lent_window_ || pixels != lent_.Data() || target)) TakeBack();
  SDL_Surface* screen = win ? SDL_GetWindowSurface(win) : nullptr;
  if (!screen) return false;
  if (pixels == screen->pixels) return SDL_UpdateWindowSurface(win) == 0;  // drawn in place
  if (screen != populated_) {
    populate(screen);
    populated_ = screen;
  }
  // B, G, R, x bytes: the alpha byte is padding to SDL.
  SDL_Surface* picture = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(pixels), width, height,
                                                            32, pitch, SDL_PIXELFORMAT_RGB888);
  if (!picture) return false;
  int result;
  if (target) {
    SDL_FillRect(screen, nullptr, 0);
    SDL_Rect to{target->left, target->top, target->width, target->height};
    result = SDL_BlitScaled(picture, nullptr, screen, &to);
  } else {
    SDL_Rect to{0, 0, width, height};
    result = SDL_BlitSurface(picture, nullptr, screen, &to);
  }
  SDL_FreeSurface(picture);
  return result == 0 && SDL_UpdateWindowSurface(win) == 0;
}

bool SdlWindowSystem::Lend(WindowHandle window, Image& image) {
  if (lent_.Data() && lent_.Store() == image.Store() && window == lent_window_) return true;
  TakeBack();  // before SDL may make a new surface
  SDL_Window* win = native(window);
  SDL_Surface* screen = win ? SDL_GetWindowSurface(win) : nullptr;
  Image::I* store = image.Store();
  // Only pixels the picture can use as they are: B, G, R, x rows of the
  // same size without padding, in whole 64-byte blocks from a 64-byte boundary.
  if (!screen || !store || store->depth != 4 || screen->format->format != SDL_PIXELFORMAT_RGB888 ||
      screen->w != store->width || screen->h != store->height || screen->pitch != store->pitch ||
      store->pitch != store->width * 4 || store->buffer.Size() % 64 != 0 ||
      reinterpret_cast<uintptr_t>(screen->pixels) % 64 != 0 || SDL_MUSTLOCK(screen))
    return false;
  Buffer window_pixels;
  window_pixels.Borrow(static_cast<uint8_t*>(screen->pixels), store->buffer.Size());
  std::memcpy(window_pixels.Data(), store->buffer.Data(), static_cast<size_t>(store->buffer.Size()));
  store->buffer.Swap(window_pixels);  // the picture's own memory goes with window_pixels
  lent_ = image;
  lent_window_ = window;
  return true;
}

void SdlWindowSystem::TakeBack() {
  Image::I* store = lent_.Store();
  if (store && store->buffer.Borrowed()) {
    Buffer own(store->buffer.Size());
    std::memcpy(own.Data(), store->buffer.Data(), static_cast<size_t>(store->buffer.Size()));
    store->buffer.Swap(own);
  }
  lent_.Release();
  lent_window_ = 0;
}

bool SdlWindowSystem::Drain() {
  SDL_PumpEvents();
  SDL_Event event;
  bool any = false;
  while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
    Translate(event);
    any = true;
  }
  return any;
}

bool SdlWindowSystem::WaitForInput(int32_t wait_ms) {
  // Right before the poll: events already read from the connection would
  // sleep there until the next one comes.
  if (x11_events_queued(x_display_)) return true;
  pollfd fds[2] = {{x_connection_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
  const int ready = poll(fds, wake_fd_ >= 0 ? 2 : 1, wait_ms < 0 ? -1 : wait_ms);
  if (ready > 0 && fds[1].revents) {
    eventfd_t count = 0;
    eventfd_read(wake_fd_, &count);
  }
  return ready != 0;  // an interrupted wait looks too
}

void SdlWindowSystem::PollEvents(int32_t wait_ms) {
  if (!initialised_) return;
  const uint64_t before = posted_;
  Drain();
  // A wake-up that brings no message (another client's change to a window
  // property, an event the engine has no use for) waits on for the time
  // that is left.
  const Uint64 end = SDL_GetTicks64() + static_cast<Uint64>(std::max(wait_ms, 0));
  while (posted_ == before && wait_ms != 0 && !close_requested()) {
    int32_t left = -1;
    if (wait_ms > 0) {
      const Uint64 now = SDL_GetTicks64();
      if (now >= end) break;
      left = static_cast<int32_t>(end - now);
    }
    if (x_connection_ >= 0) {
      // Our own wait: SDL's reads the idle connection about twenty times
      // before it sleeps.
      if (WaitForInput(left)) Drain();
    } else {
      SDL_Event event;
      if (SDL_WaitEventTimeout(&event, left)) Translate(event);
      Drain();
    }
  }
  // Kept until there is a window to close.
  if (close_requested() && !windows_.empty()) CloseAll();
}

void SdlWindowSystem::LookForClose() {
  if (!initialised_) return;
  SDL_PumpEvents();
  SDL_Event events[256];
  const int n = SDL_PeepEvents(events, 256, SDL_PEEKEVENT, SDL_QUIT, SDL_SYSWMEVENT);
  for (int i = 0; i < n; ++i) {
    if (events[i].type == SDL_QUIT ||
        (events[i].type == SDL_WINDOWEVENT && events[i].window.event == SDL_WINDOWEVENT_CLOSE))
      request_close();
    // A window destroyed by another program closes as by its button.
    if (events[i].type == SDL_SYSWMEVENT)
      if (const unsigned long destroyed = x11_destroyed_event(events[i].syswm.msg))
        for (WindowHandle w : windows_)
          if (!gone(w) && x11_window_of(native(w)) == destroyed) request_close();
  }
}

namespace {

bool is_modifier(SDL_Keycode key) {
  return key == SDLK_LCTRL || key == SDLK_RCTRL || key == SDLK_LSHIFT || key == SDLK_RSHIFT || key == SDLK_LALT ||
         key == SDLK_RALT;
}

// The player's input: a window under a modal dialog takes none. A modifier
// let go stays, so that no key counts as held after the dialog.
bool is_dropped_input(const SDL_Event& e) {
  switch (e.type) {
    case SDL_KEYUP: return !is_modifier(e.key.keysym.sym);
    case SDL_KEYDOWN: case SDL_TEXTINPUT: case SDL_TEXTEDITING:
    case SDL_MOUSEMOTION: case SDL_MOUSEBUTTONDOWN: case SDL_MOUSEBUTTONUP: case SDL_MOUSEWHEEL:
      return true;
  }
  return false;
}

int drop_input(void*, SDL_Event* e) { return is_dropped_input(*e) ? 0 : 1; }

// Rounds of ServeDialog (about 50 ms each) that look for the helper's
// window every time until it shows whole with the keyboard (a dialog shows
// within a few seconds even on a busy machine), how often they look after
// that, and how often a dialog shown without the keyboard is asked again.
constexpr int kEagerRounds = 200;
constexpr int kLateEvery = 10;
constexpr int kActivateEvery = 4;

// What ServeDialog takes out of SDL's queue: the exposures (their windows
// kept) and the input; a loss of the focus is seen and left there.
struct DialogEvents {
  std::vector<Uint32> exposed;
  bool focus_lost = false;
};

// X's own loss of the keyboard while a dialog is up: judged now, while the
// dialog's helper is known. Left for later, the next dialog (another
// helper) would hold the focus and count as another program.
bool dialog_focus_out(const SDL_Event& e) { return e.type == SDL_SYSWMEVENT && x11_focus_out_event(e.syswm.msg); }

int drop_dialog_focus_out(void*, SDL_Event* e) { return dialog_focus_out(*e) ? 0 : 1; }

int take_exposure(void* seen, SDL_Event* e) {
  auto* events = static_cast<DialogEvents*>(seen);
  if (is_dropped_input(*e)) return 0;
  if (dialog_focus_out(*e)) {
    events->focus_lost = true;
    return 0;
  }
  if (e->type == SDL_WINDOWEVENT && e->window.event == SDL_WINDOWEVENT_FOCUS_LOST) events->focus_lost = true;
  if (e->type != SDL_WINDOWEVENT || e->window.event != SDL_WINDOWEVENT_EXPOSED) return 1;
  events->exposed.push_back(e->window.windowID);
  return 0;
}

// Looks for a tiling manager's hiding of the dialog until it shows, and
// how many looks in a row must see it hidden: a manager that shows it may
// list it a moment before it maps it.
constexpr int kHiddenLooks = 2;

}  // namespace

void SdlWindowSystem::ServeDialog(WindowHandle owner, int helper) {
  if (!initialised_) return;
  SDL_PumpEvents();
  DialogEvents events;
  SDL_FilterEvents(take_exposure, &events);
  // The window surface still holds the last frame (the lent picture is not
  // drawn into while the main thread waits); a surface that is no longer
  // valid is refused.
  for (Uint32 id : events.exposed)
    if (SDL_Window* win = SDL_GetWindowFromID(id)) SDL_UpdateWindowSurface(win);
  if (!x_display_) return;
  if (helper != dialog_helper_) {
    dialog_helper_ = helper;
    dialog_owner_ = owner;
    dialog_seen_.clear();
    dialog_found_ = 0;
    dialog_ready_ = false;
    dialog_asked_ = 0;
    dialog_fits_ = 0;
    dialog_rounds_ = 0;
    dialog_hidden_looks_ = 0;
    dialog_minimised_.clear();
    for (WindowHandle w : windows_)
      if (SDL_Window* win = native(w); win && (SDL_GetWindowFlags(win) & SDL_WINDOW_MINIMIZED))
        dialog_minimised_.push_back(w);
  }
  // Looked at every round until the dialog shows whole with the keyboard:
  // the player types at it as soon as it shows. One that takes longer (or
  // shows none the search can find) is looked for about twice a second, so
  // that the wait stays as idle as the helper is.
  const bool look = dialog_rounds_ < kEagerRounds || dialog_rounds_ % kLateEvery == 0;
  ++dialog_rounds_;
  if (events.focus_lost) FocusLost();
  if (dialog_ready_ || !look) return;
  if (dialog_found_) {
    SettleDialog();
    return;
  }
  if (const unsigned long shown = x11_adopt_windows(x_display_, x11_window_of(native(owner)), helper, dialog_seen_)) {
    dialog_found_ = shown;
    dialog_asked_ = dialog_rounds_;
    // Each dialog takes the keyboard as it opens: a manager may leave it
    // with the full-screen window, and without one nobody gives it.
    x11_activate(x_display_, shown);
    SettleDialog();
    return;
  }
  // A tiling manager keeps a dialog that is no popup of the full-screen
  // window out of sight (the chooser names no parent): the window leaves
  // full screen while the dialog is up.
  SDL_Window* win = native(owner);
  const bool full = win && (SDL_GetWindowFlags(win) & SDL_WINDOW_FULLSCREEN) &&
                    !(SDL_GetWindowFlags(win) & SDL_WINDOW_MINIMIZED);
  dialog_hidden_looks_ = full && x11_group_hidden(x_display_, helper) ? dialog_hidden_looks_ + 1 : 0;
  if (dialog_hidden_looks_ < kHiddenLooks) return;
  if (owner == lent_window_) TakeBack();
  SDL_SetWindowFullscreen(win, 0);
  dialog_left_full_screen_ = owner;
}

void SdlWindowSystem::SettleDialog() {
  // A chooser's own size may be larger than a small screen: made to fit,
  // and looked at again once after (a manager may refuse the change; the
  // usable area is a walk of the windows where docks give it).
  if (dialog_fits_ < 2) {
    const Rect usable = UsableArea();
    const bool changed =
        x11_fit_window(x_display_, dialog_found_, usable.left, usable.top, usable.width, usable.height);
    dialog_fits_ = changed ? dialog_fits_ + 1 : 2;
    if (changed) return;
  }
  if (x11_has_focus(x_display_, dialog_found_)) {
    dialog_ready_ = true;
    return;
  }
  // A manager may drop an activation that comes while it still places the
  // window: asked again now and then, not every round.
  if ((dialog_rounds_ - dialog_asked_) % kActivateEvery == 0) x11_activate(x_display_, dialog_found_);
}

void SdlWindowSystem::ComeBack(WindowHandle window) {
  gave_way_ = 0;
  SDL_Window* win = native(window);
  const Uint32 flags = win ? SDL_GetWindowFlags(win) : 0;
  if (!(flags & SDL_WINDOW_FULLSCREEN) || (flags & SDL_WINDOW_MINIMIZED)) return;
  if (window == lent_window_) TakeBack();
  // SDL still counts the window full screen: only a change brings it back.
  SDL_SetWindowFullscreen(win, 0);
  SDL_SetWindowFullscreen(win, SDL_WINDOW_FULLSCREEN);
}

void SdlWindowSystem::FocusLost() {
  // Another program took the keyboard from a full-screen window: it goes
  // out of that program's way, as it would by SDL's own rule. A dialog of
  // the game's own (its helper's, or one transient for a window) does not
  // count; a focus that went nowhere neither. Without a manager that keeps
  // full screen over the rest, the other program raised itself already.
  if (!x11_manager_keeps_full_screen_over(x_display_)) return;
  std::vector<unsigned long> ours;
  for (WindowHandle w : windows_) ours.push_back(x11_window_of(native(w)));
  if (!x11_focus_elsewhere(x_display_, ours, dialog_helper_)) return;
  for (WindowHandle w : windows_) {
    SDL_Window* win = native(w);
    const Uint32 flags = win ? SDL_GetWindowFlags(win) : 0;
    if ((flags & SDL_WINDOW_FULLSCREEN) && !(flags & SDL_WINDOW_MINIMIZED)) {
      if (w == lent_window_) TakeBack();
      // SDL leaves full screen first; a manager that iconifies nothing
      // (i3, matchbox) keeps the window, out of full screen, until the
      // focus comes back.
      SDL_MinimizeWindow(win);
      gave_way_ = w;
    }
  }
}

void SdlWindowSystem::EndDialog() {
  if (!initialised_) return;
  // Whatever the server sent before the dialog ended is read and dropped.
  x11_sync(x_display_);
  SDL_PumpEvents();
  SDL_FilterEvents(drop_input, nullptr);
  // A loss of the keyboard since the dialog's last round was the dialog's.
  if (dialog_helper_) SDL_FilterEvents(drop_dialog_focus_out, nullptr);
  // A window the window manager iconified meanwhile is shown as it was.
  for (WindowHandle w : windows_) {
    SDL_Window* win = native(w);
    if (win && dialog_helper_ && (SDL_GetWindowFlags(win) & SDL_WINDOW_MINIMIZED) &&
        std::find(dialog_minimised_.begin(), dialog_minimised_.end(), w) == dialog_minimised_.end())
      SDL_RestoreWindow(win);
  }
  // Full screen again where the dialog needed it left.
  if (SDL_Window* win = native(dialog_left_full_screen_)) {
    if (dialog_left_full_screen_ == lent_window_) TakeBack();
    SDL_SetWindowFullscreen(win, SDL_WINDOW_FULLSCREEN);
  }
  dialog_left_full_screen_ = 0;
  // A keyboard that fell back to the root with the dialog comes back.
  if (dialog_helper_) x11_take_back_focus(x_display_, x11_window_of(native(dialog_owner_)));
  dialog_helper_ = 0;
  dialog_owner_ = 0;
  // A key still held was pressed under the dialog: its repeats, which the
  // window now gets and SDL takes for a fresh press, go with it.
  held_under_dialog_ = x11_keys_held(x_display_);
}

bool SdlWindowSystem::HeldUnderDialog(const SDL_Event& e) {
  const auto it = std::find(held_under_dialog_.begin(), held_under_dialog_.end(), e.key.keysym.sym);
  if (it == held_under_dialog_.end()) return false;
  if (e.type == SDL_KEYUP) held_under_dialog_.erase(it);
  return true;
}

uint64_t SdlWindowSystem::NativeId(WindowHandle window) { return x11_window_of(native(window)); }

void SdlWindowSystem::Post(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  post_message(Message{window, message, wparam, lparam});
  ++posted_;
}

void SdlWindowSystem::CloseAll() {
  clear_close_request();
  for (WindowHandle w : windows_) Post(w, WM_CLOSE);
}

void SdlWindowSystem::Translate(const SDL_Event& e) {
  // SDL has dropped the window's surface for a new size: the next surface
  // is another one.
  if (e.type == SDL_WINDOWEVENT && e.window.windowID == lent_window_ &&
      (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESIZED))
    TakeBack();
  switch (e.type) {
    case SDL_QUIT:
      CloseAll();
      break;
    case SDL_WINDOWEVENT: {
      WindowHandle w = e.window.windowID;
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          clear_close_request();
          Post(w, WM_CLOSE);
          break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          if (w == gave_way_) ComeBack(w);
          Post(w, WM_ACTIVATE, WA_ACTIVE);
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          if (x_display_) FocusLost();
          Post(w, WM_ACTIVATE, WA_INACTIVE);
          break;
        case SDL_WINDOWEVENT_MINIMIZED:
          Post(w, WM_ACTIVATE, static_cast<uintptr_t>(make_lparam(WA_INACTIVE, 1)));
          Post(w, WM_SIZE, SIZE_MINIMIZED);
          break;
        case SDL_WINDOWEVENT_RESTORED:
          // Shown again from the icon: SDL takes full screen again itself.
          if (w == gave_way_) gave_way_ = 0;
          Post(w, WM_ACTIVATE, WA_ACTIVE);
          Post(w, WM_PAINT);
          break;
        case SDL_WINDOWEVENT_MAXIMIZED: Post(w, WM_SYSCOMMAND, SC_MAXIMIZE); break;
        case SDL_WINDOWEVENT_EXPOSED:
          exposed_ = w;
          Post(w, WM_PAINT);
          break;
        case SDL_WINDOWEVENT_MOVED: Post(w, WM_MOVE, 0, make_lparam(e.window.data1, e.window.data2)); break;
      }
      break;
    }
    case SDL_DISPLAYEVENT:
      for (WindowHandle w : windows_) Post(w, WM_DISPLAYCHANGE);
      break;
    case SDL_SYSWMEVENT:
      // A window another program destroyed closes as by its close button.
      if (const unsigned long destroyed = x11_destroyed_event(e.syswm.msg))
        for (WindowHandle w : windows_)
          if (!gone(w) && x11_window_of(native(w)) == destroyed) {
            if (w == lent_window_) TakeBack();
            gone_windows.push_back(w);
            abandoned_ = true;
            clear_close_request();
            Post(w, WM_CLOSE);
          }
      if (x_display_ && x11_focus_out_event(e.syswm.msg)) FocusLost();
      if (const unsigned long keyed = x11_key_event(e.syswm.msg, keyed_alt_)) keyed_ = keyed;
      if (int x = 0, y = 0; x11_pointer_event(e.syswm.msg, x, y, still_x_, still_y_, pointer_still_)) {
        pointer_still_ = pointer_still_ && x == pointer_x_ && y == pointer_y_;
        pointer_x_ = x, pointer_y_ = y;
      }
      if (const unsigned long framed = x11_frame_event(e.syswm.msg))
        for (WindowHandle w : windows_)
          if (x11_window_of(native(w)) == framed) Post(w, WM_NCCALCSIZE);
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const unsigned long keyed = std::exchange(keyed_, 0);
      uint32_t vk = virtual_key_of(e.key.keysym.sym);
      if (!vk || HeldUnderDialog(e)) break;
      bool down = e.type == SDL_KEYDOWN;
      // While SDL waits to take a returning focus (a moment after any change
      // of display mode, full screen included) it names no window for a key
      // and has let go of the modifiers it holds: X's own event says where
      // the key went and whether Alt was held (a quick player's second
      // Alt+Return, or a key typed right after switching back).
      const bool alt = keyed ? keyed_alt_ : (e.key.keysym.mod & KMOD_ALT) != 0;
      WindowHandle target = e.key.windowID;
      for (WindowHandle w : windows_)
        if (!target && keyed && x11_window_of(native(w)) == keyed) target = w;
      // With Alt held, or for Alt and F10 themselves, the system variants.
      bool sys = alt || vk == VK_MENU || vk == VK_F1 + 9;
      uint32_t message = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
      intptr_t lparam = 1 | (static_cast<intptr_t>(e.key.keysym.scancode & 0xFF) << 16);
      if (alt) lparam |= intptr_t{1} << 29;
      if (!down) lparam |= intptr_t{3} << 30;
      else if (e.key.repeat) lparam |= intptr_t{1} << 30;
      Post(target, message, vk, lparam);
      break;
    }
    case SDL_MOUSEMOTION:
      // A window placed again or sized under a pointer that stays where it
      // is hears of a motion too (the pointer crosses into it): no player's
      // move, so it does not cut a wait short. A click still says where it is.
      // SDL makes that motion only where the place in the window changed, and
      // X's own word on later moves comes after SDL's motion (XInput2): only a
      // motion at the crossing's place is the crossing's.
      if (std::exchange(pointer_still_, false) && e.motion.x == still_x_ && e.motion.y == still_y_) break;
      Post(e.motion.windowID, WM_MOUSEMOVE, mouse_flags(e.motion.state), make_lparam(e.motion.x, e.motion.y));
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      bool down = e.type == SDL_MOUSEBUTTONDOWN;
      uint32_t message = 0;
      if (e.button.button == SDL_BUTTON_LEFT) message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
      if (e.button.button == SDL_BUTTON_RIGHT) message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
      if (e.button.button == SDL_BUTTON_MIDDLE) message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
      if (message)
        Post(e.button.windowID, message, mouse_flags(SDL_GetMouseState(nullptr, nullptr)),
             make_lparam(e.button.x, e.button.y));
      break;
    }
    case SDL_MOUSEWHEEL: {
      // The wheel's point is on the screen, as the wheel messages carry it.
      int x = 0, y = 0;
      SDL_GetGlobalMouseState(&x, &y);
      int32_t delta = e.wheel.y * WHEEL_DELTA;
      if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) delta = -delta;
      uintptr_t wparam = mouse_flags(SDL_GetMouseState(nullptr, nullptr)) |
                         (static_cast<uintptr_t>(static_cast<uint16_t>(delta)) << 16);
      if (delta) Post(e.wheel.windowID, WM_MOUSEWHEEL, wparam, make_lparam(x, y));
      break;
    }
  }
}

bool SdlWindowSystem::CursorPosition(WindowHandle window, int32_t& x, int32_t& y) {
  SDL_Window* win = native(window);
  if (!win) return false;
  int gx = 0, gy = 0, wx = 0, wy = 0;
  // Over the window, the position its own motion events gave: the window's
  // position as SDL reports it is only what was asked for when no window
  // manager placed it (a bare X server), so global minus position can be off.
  if (SDL_GetMouseFocus() == win) {
    SDL_GetMouseState(&gx, &gy);
    x = gx;
    y = gy;
    return true;
  }
  SDL_GetGlobalMouseState(&gx, &gy);
  SDL_GetWindowPosition(win, &wx, &wy);
  x = gx - wx;
  y = gy - wy;
  return true;
}

bool SdlWindowSystem::IsKeyDown(uint32_t vk) {
  int count = 0;
  const Uint8* keys = SDL_GetKeyboardState(&count);
  auto held = [&](SDL_Scancode s) { return s < count && keys[s]; };
  switch (vk) {
    case VK_CONTROL: return held(SDL_SCANCODE_LCTRL) || held(SDL_SCANCODE_RCTRL);
    case VK_SHIFT: return held(SDL_SCANCODE_LSHIFT) || held(SDL_SCANCODE_RSHIFT);
    case VK_MENU: return held(SDL_SCANCODE_LALT) || held(SDL_SCANCODE_RALT);
  }
  // Any other key: find the SDL key whose virtual key it is.
  for (int s = 0; s < count; ++s)
    if (keys[s] && virtual_key_of(SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(s))) == vk) return true;
  return false;
}
