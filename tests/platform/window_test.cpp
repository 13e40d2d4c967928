// The window base over the test back end: binding from the first message to
// WM_DESTROY, two windows at once, handlers that throw, the option's size and
// centring, and the posted-message queue.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "foundation/timer.h"
#include "platform/testing/test_window_system.h"
#include "platform/window.h"
#include "platform/window_system.h"
#include "tests/support/units.h"

namespace {

class GameWindowI : public Window {
public:
  intptr_t OnMessage(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam) override {
    seen.push_back(message);
    if (message == WM_CREATE) create = *reinterpret_cast<const CreateStruct*>(lparam);
    if (message == throw_on) throw std::runtime_error("handler failed");
    if (message == WM_PAINT) return 7;
    if (message == WM_DESTROY) post_quit_message(0);
    return default_window_proc(window, message, wparam, lparam);
  }
  std::vector<uint32_t> seen;
  uint32_t throw_on = 0xFFFFFFFF;
  CreateStruct create;
};

class WindowBase : public testing::Test {
protected:
  void SetUp() override {
    test::start_units({kWindowUnit});
    set_window_system(&system);
  }
  void TearDown() override {
    set_window_system(nullptr);
    test::end_units();
  }
  Window::Option game_option() {
    Window::Option o;
    o.style = WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    o.title = "title";
    o.Adjust(1280, 720);
    o.Center();
    return o;
  }
  TestWindowSystem system;
};

TEST_F(WindowBase, DefaultGameWindowIsBoundFromCreationWith1280x720Centred) {
  GameWindowI w;
  w.Create(game_option());
  ASSERT_NE(w.handle, 0u);
  const auto& native = system.windows.at(w.handle);
  EXPECT_EQ(native.client, (Rect{320, 180, 1280, 720}));
  EXPECT_EQ(native.title, "title");
  ASSERT_GE(w.seen.size(), 2u);
  EXPECT_EQ(w.seen[0], WM_NCCREATE);
  EXPECT_EQ(w.seen[1], WM_CREATE);
  EXPECT_EQ(w.create.cx, 1280);
  EXPECT_EQ(w.create.x, 320);
  EXPECT_EQ(w.create.style, WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX);
}

TEST_F(WindowBase, OptionDefaultsAndCentringOfALargeWindow) {
  Window::Option o;
  EXPECT_EQ(o.x, CW_USEDEFAULT);
  o.Adjust(1000, 700);
  system.desktop = DisplayMode{1285, 1024, 32};
  o.width = 1285 + 285;
  o.Center();
  EXPECT_EQ(o.x, -142);
  system.desktop = DisplayMode{800, 600, 32};
  o.Center();
  EXPECT_EQ(o.y, -50);
}

// Two objects of one class, their windows open at once: each window's
// messages reach its own object only, and closing one leaves the other.
TEST_F(WindowBase, TwoWindowsAtOnceAreEachBoundToTheirOwnObject) {
  GameWindowI a, b;
  a.Create(game_option());
  b.Create(game_option());
  ASSERT_NE(a.handle, b.handle);
  const size_t a_seen = a.seen.size();
  EXPECT_EQ(send_message(b.handle, WM_PAINT), 7);
  EXPECT_EQ(b.seen.back(), WM_PAINT);
  EXPECT_EQ(a.seen.size(), a_seen);
  const WindowHandle first = a.handle;
  send_message(first, WM_CLOSE);
  EXPECT_FALSE(is_window(first));
  EXPECT_TRUE(is_window(b.handle));
  EXPECT_EQ(send_message(b.handle, WM_PAINT), 7);
  EXPECT_EQ(a.seen.back(), WM_DESTROY);
}

TEST_F(WindowBase, ThrowingHandlerGetsDefaultHandlingAndTheProgramGoesOn) {
  GameWindowI w;
  w.Create(game_option());
  w.throw_on = WM_PAINT;
  EXPECT_EQ(send_message(w.handle, WM_PAINT), 0);  // the default, not the handler's 7
  w.throw_on = WM_CREATE;
  GameWindowI v;
  v.throw_on = WM_CREATE;
  v.Create(game_option());  // still created
  EXPECT_NE(v.handle, 0u);
  w.throw_on = 0xFFFFFFFF;
  EXPECT_EQ(send_message(w.handle, WM_PAINT), 7);
}

TEST_F(WindowBase, DestroyUnbindsAndNoMessageFollows) {
  GameWindowI w;
  w.Create(game_option());
  WindowHandle h = w.handle;
  post_message(Message{h, WM_CLOSE, 0, 0});
  Message m;
  ASSERT_TRUE(peek_message(m));
  ASSERT_TRUE(get_message(m));
  dispatch_message(m);  // the default closes the window
  EXPECT_EQ(w.handle, 0u);
  EXPECT_FALSE(is_window(h));
  EXPECT_EQ(system.windows.count(h), 0u);
  EXPECT_EQ(w.seen.back(), WM_DESTROY);  // WM_NCDESTROY went to the default
  size_t count = w.seen.size();
  send_message(h, WM_PAINT);
  EXPECT_EQ(w.seen.size(), count);
  ASSERT_TRUE(peek_message(m));
  EXPECT_FALSE(get_message(m));  // the quit message the handler posted
  EXPECT_EQ(m.message, WM_QUIT);
  // Unbound, the object may be created anew.
  w.Create(game_option());
  EXPECT_NE(w.handle, 0u);
  EXPECT_NE(w.handle, h);
}

TEST_F(WindowBase, ActiveFlagMirrorsActivationAndMinimising) {
  GameWindowI w;
  w.Create(game_option());
  struct Case { uintptr_t wparam; bool active; };
  for (Case c : {Case{WA_ACTIVE, true}, {WA_INACTIVE, false}, {WA_CLICKACTIVE, true},
                 {static_cast<uintptr_t>(make_lparam(WA_INACTIVE, 1)), false}}) {
    send_message(w.handle, WM_ACTIVATE, c.wparam);
    EXPECT_EQ(w.active, c.active) << c.wparam;
  }
  send_message(w.handle, WM_SYSCOMMAND, SC_MINIMIZE);
  EXPECT_TRUE(system.windows.at(w.handle).minimized);
}

TEST_F(WindowBase, NoWindowSystemRaisesTheCreateError) {
  set_window_system(nullptr);
  GameWindowI w;
  EXPECT_THROW(w.Create(game_option()), std::runtime_error);
  EXPECT_EQ(w.handle, 0u);
}

// Key messages as the window system posts them: a press, its repeats (bit
// 30: the key was down) and its release.
Message key(uint32_t vk, char kind) {
  const intptr_t was_down = intptr_t{1} << 30;
  if (kind == 'u') return Message{1, WM_KEYUP, vk, 1 | (intptr_t{3} << 30)};
  return Message{1, WM_KEYDOWN, vk, 1 | (kind == 'r' ? was_down : 0)};
}

// What the queue gives, as "vk:kind" words.
std::string drain_queue() {
  std::string out;
  Message m;
  while (peek_message(m) && get_message(m)) {
    const char kind = m.message == WM_KEYUP ? 'u' : (m.lparam & (intptr_t{1} << 30)) ? 'r' : 'p';
    out += (out.empty() ? "" : " ") + std::to_string(m.wparam) + ":" + kind;
  }
  return out;
}

// A held key's repeats pile up while the game works: one waits at most, a
// release takes back those still queued, and distinct presses all stay in
// order.
TEST_F(WindowBase, AHeldKeyQueuesOneRepeatAndNoneAfterItsRelease) {
  struct Case {
    const char* what;
    std::vector<std::pair<uint32_t, char>> posted;  // 'p' press, 'r' repeat, 'u' release
    const char* queued;
  };
  const Case cases[] = {
      {"held: one repeat waits", {{40, 'p'}, {40, 'r'}, {40, 'r'}, {40, 'r'}, {40, 'r'}}, "40:p 40:r"},
      {"released: no repeat left", {{40, 'p'}, {40, 'r'}, {40, 'r'}, {40, 'u'}}, "40:p 40:u"},
      {"pressed again after the release", {{40, 'p'}, {40, 'r'}, {40, 'u'}, {40, 'p'}, {40, 'r'}, {40, 'r'}},
       "40:p 40:u 40:p 40:r"},
      {"two keys held: one repeat each", {{40, 'p'}, {38, 'p'}, {40, 'r'}, {38, 'r'}, {40, 'r'}, {38, 'r'}},
       "40:p 38:p 40:r 38:r"},
      {"another key's release leaves the repeat", {{40, 'p'}, {40, 'r'}, {38, 'u'}}, "40:p 40:r 38:u"},
      {"distinct presses all arrive", {{27, 'p'}, {40, 'p'}, {13, 'p'}, {27, 'u'}, {40, 'u'}, {13, 'u'}},
       "27:p 40:p 13:p 27:u 40:u 13:u"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& [vk, kind] : c.posted) post_message(key(vk, kind));
    EXPECT_EQ(drain_queue(), c.queued);
  }
  // Repeats taken while the key is still held go on as the key repeats.
  post_message(key(40, 'p'));
  post_message(key(40, 'r'));
  EXPECT_EQ(drain_queue(), "40:p 40:r");
  post_message(key(40, 'r'));
  post_message(key(40, 'r'));
  EXPECT_EQ(drain_queue(), "40:r");
}

// A release the window system holds but has not posted yet still takes back
// the repeat at the queue's front: the queue asks before giving a repeat.
TEST_F(WindowBase, AReleaseNotYetPostedTakesBackTheRepeatBeforeIt) {
  post_message(key(40, 'r'));
  bool released = false;
  system.on_poll = [&](int32_t) {
    if (!released) post_message(key(40, 'u'));
    released = true;
  };
  EXPECT_EQ(drain_queue(), "40:u");
}

// A second run of the unit starts with no windows: the windows the first
// left open were destroyed, their objects told.
TEST_F(WindowBase, ASecondRunOfTheUnitKnowsNoWindowOfTheFirst) {
  GameWindowI w;
  w.Create(game_option());
  const WindowHandle h = w.handle;
  window_module_exit();
  EXPECT_EQ(w.handle, 0u);
  EXPECT_EQ(w.seen.back(), WM_DESTROY);
  EXPECT_EQ(system.windows.count(h), 0u);
  window_module_init();
  EXPECT_FALSE(is_window(h));
}

// An object destroyed while its window is open takes the window with it:
// nothing is left to reach the freed object.
TEST_F(WindowBase, DestroyingTheObjectDestroysItsOpenWindow) {
  auto w = std::make_unique<GameWindowI>();
  w->Create(game_option());
  const WindowHandle h = w->handle;
  w.reset();
  EXPECT_FALSE(is_window(h));
  EXPECT_EQ(system.windows.count(h), 0u);
  EXPECT_EQ(send_message(h, WM_PAINT), 0);
  // A window that was closed first leaves its object nothing to do.
  GameWindowI closed;
  closed.Create(game_option());
  send_message(closed.handle, WM_CLOSE);
  EXPECT_EQ(closed.handle, 0u);
}

}  // namespace
