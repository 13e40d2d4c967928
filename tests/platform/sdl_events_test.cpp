// SDL events become the window messages the handlers expect (dummy video
// driver, events pushed into SDL's own queue); the screen drawn straight into
// the window's pixels, and given memory of its own before they go; no
// session bus started for SDL where there is none.
#include <gtest/gtest.h>

#include <SDL.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <functional>
#include <memory>
#include <vector>

#include "graphics/image.h"
#include "platform/display.h"
#include "platform/installed.h"
#include "platform/sdl2/sdl_window_system.h"
#include "platform/window.h"
#include "tests/platform/platform_session.h"
#include "tests/platform/x_events.h"

namespace {

class Recorder : public Window {
public:
  intptr_t OnMessage(WindowHandle w, uint32_t m, uintptr_t wp, intptr_t lp) override {
    if (m != WM_NCCREATE && m != WM_CREATE) got.push_back(Message{w, m, wp, lp});
    return default_window_proc(w, m, wp, lp);
  }
  std::vector<Message> got;
};

class SdlEvents : public testing::Test {
protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    std::string error;
    ASSERT_TRUE(system.Init(error)) << error;
    session.Open(system);
    test::PlatformSession::Create(window, WS_CAPTION, 100, 50);
    ASSERT_NE(window.handle, 0u);
    drain();
    window.got.clear();
  }
  void TearDown() override { session.Close(window); }
  void drain() {
    Message m;
    while (peek_message(m) && get_message(m)) dispatch_message(m);
  }
  SDL_Event key(Uint32 type, SDL_Keycode sym, Uint16 mod) {
    SDL_Event e{};
    e.type = type;
    e.key.windowID = static_cast<Uint32>(window.handle);
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    return e;
  }
  test::PlatformSession session;
  SdlWindowSystem system;
  Recorder window;
};

TEST_F(SdlEvents, KeysMouseAndWindowEventsBecomeMessages) {
  const Uint32 id = static_cast<Uint32>(window.handle);
  std::vector<SDL_Event> events;
  events.push_back(key(SDL_KEYDOWN, SDLK_ESCAPE, 0));
  events.push_back(key(SDL_KEYUP, SDLK_RETURN, KMOD_LALT));
  events.push_back(key(SDL_KEYDOWN, SDLK_PAGEUP, 0));
  SDL_Event b{};
  b.type = SDL_MOUSEBUTTONDOWN;
  b.button = SDL_MouseButtonEvent{SDL_MOUSEBUTTONDOWN, 0, id, 0, SDL_BUTTON_RIGHT, SDL_PRESSED, 1, 0, 1023, 575};
  events.push_back(b);
  SDL_Event w{};
  w.type = SDL_MOUSEWHEEL;
  w.wheel.windowID = id;
  w.wheel.y = -1;
  events.push_back(w);
  SDL_Event win{};
  win.type = SDL_WINDOWEVENT;
  win.window.windowID = id;
  for (Uint8 ev : {Uint8(SDL_WINDOWEVENT_FOCUS_GAINED), Uint8(SDL_WINDOWEVENT_EXPOSED),
                   Uint8(SDL_WINDOWEVENT_MINIMIZED)}) {
    win.window.event = ev;
    events.push_back(win);
  }
  SDL_Event drop{};
  drop.type = SDL_DROPFILE;
  events.push_back(drop);  // disabled: never arrives
  for (SDL_Event& e : events) SDL_PushEvent(&e);
  drain();

  struct Expect { uint32_t message; uintptr_t wparam; intptr_t lparam; bool check_lparam; };
  const Expect expect[] = {
      {WM_KEYDOWN, VK_ESCAPE, 0, false},
      {WM_SYSKEYUP, VK_RETURN, 0, false},
      {WM_KEYDOWN, VK_PRIOR, 0, false},
      {WM_RBUTTONDOWN, 0, make_lparam(1023, 575), true},
      {WM_MOUSEWHEEL, static_cast<uintptr_t>(static_cast<uint16_t>(-120)) << 16, 0, false},
      {WM_ACTIVATE, WA_ACTIVE, 0, false},
      {WM_PAINT, 0, 0, false},
      {WM_ACTIVATE, static_cast<uintptr_t>(make_lparam(WA_INACTIVE, 1)), 0, false},
      {WM_SIZE, SIZE_MINIMIZED, 0, false},
  };
  // SDL itself may add window events of its own (focus, shown): keep ours in order.
  size_t at = 0;
  for (const Message& m : window.got) {
    if (at < std::size(expect) && m.message == expect[at].message && m.wparam == expect[at].wparam &&
        (!expect[at].check_lparam || m.lparam == expect[at].lparam))
      ++at;
    EXPECT_NE(m.message, WM_DROPFILES);
  }
  EXPECT_EQ(at, std::size(expect));
  EXPECT_TRUE(window.active == false);
}

// Every motion that takes the pointer somewhere new is a move the handlers
// hear, the last one of a batch read at once included: in full screen it is
// all the game knows of where the pointer is (hover, drags). What SDL keeps
// as the pointer's place on the screen lags behind the events in a batch and
// never moves for a warped pointer, so it cannot tell them apart.
TEST_F(SdlEvents, EachMotionToANewPlaceBecomesAMoveAtItsOwnPlace) {
  const Uint32 id = static_cast<Uint32>(window.handle);
  const struct {
    int x, y;
    Uint32 state;
  } motions[] = {{10, 20, 0}, {30, 40, 0}, {31, 40, 0}, {200, 100, SDL_BUTTON_LMASK}, {210, 100, SDL_BUTTON_LMASK}};
  for (const auto& m : motions) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = id;
    e.motion.x = m.x;
    e.motion.y = m.y;
    e.motion.state = m.state;
    SDL_PushEvent(&e);
  }
  drain();
  std::vector<intptr_t> moves;
  for (const Message& m : window.got)
    if (m.message == WM_MOUSEMOVE) moves.push_back(m.lparam);
  std::vector<intptr_t> expected;
  for (const auto& m : motions) expected.push_back(make_lparam(m.x, m.y));
  EXPECT_EQ(moves, expected);
}

// SDL (2.26) reads pointer motion from XInput2: a move reaches the window
// system as an SDL motion followed by a generic X event, never as a core
// MotionNotify. A crossing where the pointer stayed put (a window placed
// again under it) makes an SDL motion at the window's new place, which is
// no player's move; but a crossing SDL makes nothing of (another program
// grabbing and letting go of the pointer, the window unchanged) must not
// swallow the player's next real move, or the hover stays stale and a
// timed wait goes on.
TEST_F(SdlEvents, AStillCrossingSdlMadeNoMotionOfDoesNotSwallowTheNextMove) {
  using test::XCrossingMode;
  using test::XPointer;
  const Uint32 id = static_cast<Uint32>(window.handle);
  struct Step {
    bool x_event;  // else an SDL motion to the window's place (x, y)
    XPointer kind;
    int x, y;  // the place in the window (of a crossing, or SDL's motion)
    XCrossingMode mode;
  };
  const auto motion = [](int x, int y) { return Step{false, XPointer::Generic, x, y, XCrossingMode::Normal}; };
  const auto xev = [](XPointer kind, int x = 0, int y = 0, XCrossingMode mode = XCrossingMode::Normal) {
    return Step{true, kind, x, y, mode};
  };
  // Each case starts with the pointer entering the window at (400, 250),
  // the root place (500 + case, 300), and stays there until the player moves.
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<intptr_t> moves;
  } cases[] = {
      {"another program grabbed the pointer and let go, then the player moves",
       {xev(XPointer::Leave, 400, 250, XCrossingMode::Grab), xev(XPointer::Enter, 400, 250, XCrossingMode::Ungrab),
        motion(420, 250), xev(XPointer::Generic)},
       {make_lparam(400, 250), make_lparam(420, 250)}},
      {"a dialog of the game's came over the pointer and went (closed by a key), then the player moves",
       {xev(XPointer::Leave, 400, 250), xev(XPointer::Enter, 400, 250), motion(430, 250), xev(XPointer::Generic)},
       {make_lparam(400, 250), make_lparam(430, 250)}},
      {"the window placed again under a still pointer, then the player moves",
       {xev(XPointer::Leave, 410, 260), motion(410, 260), xev(XPointer::Enter, 390, 240), motion(390, 240),
        motion(395, 240), xev(XPointer::Generic)},
       {make_lparam(400, 250), make_lparam(395, 240)}},
  };
  int root_x = 500;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    window.got.clear();
    ++root_x;
    std::vector<Step> steps{xev(XPointer::Enter, 400, 250), motion(400, 250)};
    steps.insert(steps.end(), c.steps.begin(), c.steps.end());
    for (const Step& step : steps) {
      if (step.x_event) {
        if (!test::PushXEvent(step.kind, root_x, 300, step.x, step.y, step.mode)) GTEST_SKIP() << "SDL without X11";
        continue;
      }
      SDL_Event e{};
      e.type = SDL_MOUSEMOTION;
      e.motion.windowID = id;
      e.motion.x = step.x;
      e.motion.y = step.y;
      SDL_PushEvent(&e);
    }
    drain();
    test::ForgetXEvents();
    std::vector<intptr_t> moves;
    for (const Message& m : window.got)
      if (m.message == WM_MOUSEMOVE) moves.push_back(m.lparam);
    EXPECT_EQ(moves, c.moves);
  }
}

TEST_F(SdlEvents, CloseRequestsAndQuitCloseTheWindow) {
  SDL_Event q{};
  q.type = SDL_QUIT;  // what SIGINT and SIGTERM become
  SDL_PushEvent(&q);
  drain();
  EXPECT_EQ(window.handle, 0u);
  ASSERT_FALSE(window.got.empty());
  EXPECT_EQ(window.got.front().message, WM_CLOSE);
}

// Presented twice, the screen picture lives in the window surface's pixels;
// whatever may free or resize that surface first gives the picture memory of
// its own with the same picture (AddressSanitizer sees any use after).
TEST_F(SdlEvents, TheScreenDrawsIntoTheWindowsPixelsAndGetsThemBackBeforeTheyGo) {
  SDL_Window* native = SDL_GetWindowFromID(static_cast<Uint32>(window.handle));
  ASSERT_NE(native, nullptr);
  XDraw draw;
  draw.Attach(window.handle, 1280, 720);
  Image other;
  other.Create(4, 640, 360);
  struct Case {
    const char* name;
    std::function<void()> take;
  } cases[] = {
      {"another picture presented", [&] { draw.Present(other); }},
      {"a movie frame stretched", [&] { draw.PresentStretched(other); }},
      {"the window resized", [&] { system.SetPlacement(window.handle, 0, 0, 1024, 576); }},
      {"resized behind our back", [&] { SDL_SetWindowSize(native, 1024, 576); drain(); }},
      {"the window destroyed", [&] { destroy_window(window.handle); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SDL_SetWindowSize(native, 1280, 720);
    drain();
    Image screen;
    screen.Create(4, 1280, 720);
    for (int32_t i = 0; i < screen.Size(); ++i) screen.Data()[i] = static_cast<uint8_t>(i * 7);
    draw.Present(screen);
    EXPECT_FALSE(screen.Store()->buffer.Borrowed()) << "a picture shown once is copied";
    draw.Present(screen);
    ASSERT_TRUE(screen.Store()->buffer.Borrowed());
    EXPECT_EQ(screen.Data(), SDL_GetWindowSurface(native)->pixels);
    screen.Data()[5] = 1;  // drawn in place
    draw.Present(screen);
    c.take();
    EXPECT_FALSE(screen.Store()->buffer.Borrowed());
    for (int32_t i = 0; i < screen.Size(); ++i)
      ASSERT_EQ(screen.Data()[i], i == 5 ? 1 : static_cast<uint8_t>(i * 7)) << "byte " << i;
    screen.Clear();
  }
  EXPECT_EQ(window.handle, 0u);
}

TEST(VirtualKeys, SdlKeysMapToTheirVirtualKeys) {
  struct Case { SDL_Keycode sym; uint32_t vk; };
  const Case cases[] = {{SDLK_RETURN, VK_RETURN}, {SDLK_KP_ENTER, VK_RETURN}, {SDLK_ESCAPE, VK_ESCAPE},
                        {SDLK_SPACE, VK_SPACE}, {SDLK_PAGEDOWN, VK_NEXT}, {SDLK_F12, VK_F12},
                        {SDLK_a, 'A'}, {SDLK_9, '9'}, {SDLK_RCTRL, VK_CONTROL}, {SDLK_LALT, VK_MENU},
                        {SDLK_UP, VK_UP}, {SDLK_CAPSLOCK, 0}};
  for (const Case& c : cases) EXPECT_EQ(virtual_key_of(c.sym), c.vk) << c.sym;
}

// Only where no session bus is to be found is SDL told there is none; a
// bus named in the environment or at the user bus's socket is left to it.
// The close signals' pipe carries only wake-ups: a byte of any kind in it
// (a 'q', which once stopped its reader; a log line, had the pipe taken
// stderr's number) wakes a wait as the handler's own does, and the back
// end's end stops the reader whatever the pipe holds.
TEST(CloseSignalWaker, AnyByteWakesAndTheEndStopsIt) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  auto system = std::make_unique<SdlWindowSystem>();
  std::string error;
  ASSERT_TRUE(system->Init(error)) << error;
  const int signal_pipe = installed().close_signals.pipe[1];
  ASSERT_GE(signal_pipe, 0);
  // The waker's event is the only one of a registered type here.
  auto woken = [] {
    SDL_Event event;
    for (const Uint64 end = SDL_GetTicks64() + 10000; SDL_GetTicks64() < end;)
      if (SDL_WaitEventTimeout(&event, 100) && event.type >= SDL_USEREVENT) return true;
    return false;
  };
  for (const char* bytes : {"q", "tavi: qq\n", "c"}) {
    SCOPED_TRACE(bytes);
    ASSERT_EQ(write(signal_pipe, bytes, std::strlen(bytes)), static_cast<ssize_t>(std::strlen(bytes)));
    EXPECT_TRUE(woken()) << "the reader stopped";
  }
  ASSERT_EQ(write(signal_pipe, "qqqq", 4), 4);
  system.reset();
}

TEST(SessionBus, OnlyAnAbsentBusIsSkipped) {
  char folder[] = "/tmp/tavi-bus-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string socket_path = std::string(folder) + "/bus";
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  struct Case {
    const char* address;    // DBUS_SESSION_BUS_ADDRESS before, null: unset
    const char* runtime;    // XDG_RUNTIME_DIR, null: unset
    const char* expected;   // DBUS_SESSION_BUS_ADDRESS after
  };
  const std::string empty_runtime = std::string(folder) + "/none";
  const Case cases[] = {
      {"unix:path=/run/user/1000/bus", nullptr, "unix:path=/run/user/1000/bus"},
      {nullptr, folder, nullptr},
      {nullptr, empty_runtime.c_str(), "disabled:"},
      {nullptr, nullptr, "disabled:"},
  };
  for (const Case& c : cases) {
    c.address ? setenv("DBUS_SESSION_BUS_ADDRESS", c.address, 1) : unsetenv("DBUS_SESSION_BUS_ADDRESS");
    c.runtime ? setenv("XDG_RUNTIME_DIR", c.runtime, 1) : unsetenv("XDG_RUNTIME_DIR");
    skip_absent_session_bus();
    const char* after = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (c.expected)
      EXPECT_STREQ(after, c.expected) << (c.runtime ? c.runtime : "no runtime folder");
    else
      EXPECT_EQ(after, nullptr) << (c.runtime ? c.runtime : "no runtime folder");
  }
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  unsetenv("XDG_RUNTIME_DIR");
  close(fd);
  unlink(socket_path.c_str());
  rmdir(folder);
}

}  // namespace
