// The window base (see window.h).
#include "platform/window.h"

#include <algorithm>
#include <deque>
#include <map>
#include <optional>

#include "foundation/error.h"
#include "foundation/module.h"
#include "foundation/timer.h"
#include "platform/installed.h"
#include "platform/window_system.h"

namespace {

constexpr uint32_t kNoWindowSystem = 0x00000578;  // "invalid window handle"

struct WindowRecord {
  Window* object = nullptr;  // the window's user data
  bool bound = false;        // dispatching instead of binding
};

// Everything the window base owns: made by its init, gone at its exit.
struct WindowState {
  std::map<WindowHandle, WindowRecord> windows;
  std::deque<Message> queue;
  Window* creating = nullptr;  // the creation slot
};

std::optional<WindowState> window_state;

WindowState& state(const char* accessor) {
  return unit_state(window_state, accessor);
}

intptr_t dispatch_window_proc(WindowHandle window, uint32_t message, uintptr_t wparam,
                              intptr_t lparam) {
  std::map<WindowHandle, WindowRecord>& windows = state("dispatch_window_proc").windows;
  auto it = windows.find(window);
  Window* object = it == windows.end() ? nullptr : it->second.object;
  if (!object) return default_window_proc(window, message, wparam, lparam);
  try {
    intptr_t result = object->WndProc(window, message, wparam, lparam);
    if (message == WM_DESTROY) {
      object->handle = 0;
      it = windows.find(window);
      if (it != windows.end()) it->second.object = nullptr;
    }
    return result;
  } catch (...) {
    // A handler's failure is already logged; the message gets the default.
    return default_window_proc(window, message, wparam, lparam);
  }
}

intptr_t initial_window_proc(WindowHandle window, uint32_t message, uintptr_t wparam,
                             intptr_t lparam) {
  WindowState& s = state("initial_window_proc");
  if (!s.creating) return default_window_proc(window, message, wparam, lparam);
  s.creating->handle = window;
  WindowRecord& record = s.windows[window];
  record.object = s.creating;
  record.bound = true;
  s.creating = nullptr;
  return dispatch_window_proc(window, message, wparam, lparam);
}

}  // namespace

bool close_pending() {
  const std::deque<Message>& queue = state("close_pending").queue;
  if (window_system()) window_system()->LookForClose();
  if (close_requested()) return true;
  // A close an early pump already took (a signal met during the start) waits
  // in our own queue as WM_CLOSE, or as the WM_QUIT of the window it
  // destroyed, until the code pumps.
  return std::any_of(queue.begin(), queue.end(),
                     [](const Message& m) { return m.message == WM_CLOSE || m.message == WM_QUIT; });
}

void set_window_system(WindowSystem* system) { installed().window_system = system; }
WindowSystem* window_system() { return installed().window_system; }

// ---- Window::Option

void Window::Option::Adjust(int32_t client_width, int32_t client_height) {
  width = client_width;
  height = client_height;
}

void Window::Option::Center() {
  DisplayMode screen = window_system() ? window_system()->DesktopMode() : DisplayMode{};
  x = (screen.width - width) / 2;
  y = (screen.height - height) / 2;
}

// ---- Window

Window::~Window() {
  // The native window goes with its object: no record may point at it once
  // it is freed. Its last messages get the default handling. Past the
  // unit's exit there is nothing left to close: the exit closed it.
  if (!window_state) return;
  WindowState& s = *window_state;
  if (s.creating == this) s.creating = nullptr;
  if (!handle) return;
  const auto it = s.windows.find(handle);
  if (it == s.windows.end() || it->second.object != this) return;
  it->second.object = nullptr;
  destroy_window(handle);
}

intptr_t Window::WndProc(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  if (message == WM_ACTIVATE) active = low_word(wparam) != WA_INACTIVE;
  return OnMessage(window, message, wparam, lparam);
}

void Window::Create(const Option& option) {
  WindowState& s = state("Window::Create");
  s.creating = this;
  std::string error = "no window system";
  int32_t x = option.x == CW_USEDEFAULT ? 0 : option.x;
  int32_t y = option.y == CW_USEDEFAULT ? 0 : option.y;
  int32_t w = option.width == CW_USEDEFAULT ? 1280 : option.width;
  int32_t h = option.height == CW_USEDEFAULT ? 720 : option.height;
  WindowHandle window =
      window_system() ? window_system()->CreateNative(option.title, x, y, w, h, option.style, error) : 0;
  if (!window) windows_error_text_at("Window::Create", 52, kNoWindowSystem, error.c_str());
  s.windows[window] = WindowRecord{};
  CreateStruct cs{x, y, w, h, option.style};
  auto lparam = reinterpret_cast<intptr_t>(&cs);
  if (!send_message(window, WM_NCCREATE, 0, lparam) || send_message(window, WM_CREATE, 0, lparam) == -1) {
    destroy_window(window);
    windows_error_text_at("Window::Create", 52, kNoWindowSystem, "creation refused");
  }
  if (option.style & WS_VISIBLE) window_system()->Show(window, true);
}

// ---- messages

intptr_t send_message(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  const std::map<WindowHandle, WindowRecord>& windows = state("send_message").windows;
  auto it = windows.find(window);
  if (it == windows.end()) return 0;
  if (!it->second.bound) return initial_window_proc(window, message, wparam, lparam);
  return dispatch_window_proc(window, message, wparam, lparam);
}

intptr_t default_window_proc(WindowHandle window, uint32_t message, uintptr_t wparam,
                             intptr_t lparam) {
  switch (message) {
    case WM_NCCREATE:
      return 1;
    case WM_CLOSE:
      destroy_window(window);
      return 0;
    case WM_SYSCOMMAND:
      switch (wparam & 0xFFF0) {
        case SC_CLOSE:
          send_message(window, WM_CLOSE);
          break;
        case SC_MINIMIZE:
          if (window_system() && is_window(window)) window_system()->Minimize(window);
          break;
      }
      return 0;
    case WM_SYSKEYDOWN:
      if (wparam == VK_F4) send_message(window, WM_SYSCOMMAND, SC_CLOSE);  // Alt+F4
      return 0;
    default:
      return 0;
  }
}

namespace {

bool is_key_down(const Message& m) { return m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN; }
bool is_key_up(const Message& m) { return m.message == WM_KEYUP || m.message == WM_SYSKEYUP; }
// A key-down the keyboard repeats while the key is held (the key was down).
bool is_repeat(const Message& m) { return is_key_down(m) && (m.lparam & (intptr_t{1} << 30)); }
bool same_key(const Message& a, const Message& b) { return a.window == b.window && a.wparam == b.wparam; }

}  // namespace

void post_message(const Message& message) {
  std::deque<Message>& queue = state("post_message").queue;
  // A held key's repeats come faster than a busy game takes them: one
  // waiting is enough, and none may act once the key is let go.
  if (is_repeat(message)) {
    for (const Message& queued : queue)
      if (is_repeat(queued) && same_key(queued, message)) return;
  }
  if (is_key_up(message))
    std::erase_if(queue, [&](const Message& queued) { return is_repeat(queued) && same_key(queued, message); });
  queue.push_back(message);
}

void post_quit_message(int32_t code) {
  post_message(Message{0, WM_QUIT, static_cast<uintptr_t>(code), 0});
}

bool peek_message(Message& message) {
  std::deque<Message>& queue = state("peek_message").queue;
  // A repeat at the front is taken only once what the system holds is in:
  // the key's release among it takes the repeat back.
  if ((queue.empty() || is_repeat(queue.front())) && window_system()) window_system()->PollEvents(0);
  if (queue.empty()) return false;
  message = queue.front();
  return true;
}

bool get_message(Message& message) {
  std::deque<Message>& queue = state("get_message").queue;
  while (queue.empty()) {
    if (!window_system()) return false;
    window_system()->PollEvents(-1);
  }
  message = queue.front();
  queue.pop_front();
  return message.message != WM_QUIT;
}

intptr_t dispatch_message(const Message& message) {
  if (!message.window) return 0;
  return send_message(message.window, message.message, message.wparam, message.lparam);
}

void wait_message(int32_t wait_ms) {
  if (state("wait_message").queue.empty() && window_system()) window_system()->PollEvents(wait_ms);
}

namespace {

bool is_input(uint32_t message) {
  return (message >= WM_KEYDOWN && message <= WM_SYSKEYUP) ||
         (message >= WM_MOUSEFIRST && message <= WM_MOUSEHWHEEL);
}

}  // namespace

std::vector<Message> dispatch_all_but_input() {
  WindowState& s = state("dispatch_all_but_input");
  if (window_system()) window_system()->PollEvents(0);
  std::vector<Message> input;
  std::deque<Message> kept;
  // Handlers may post more; those are taken in as well.
  while (!s.queue.empty()) {
    const Message message = s.queue.front();
    s.queue.pop_front();
    if (message.message == WM_QUIT) kept.push_back(message);
    else if (is_input(message.message)) input.push_back(message);
    else dispatch_message(message);
  }
  s.queue.swap(kept);
  return input;
}

void post_first(const std::vector<Message>& messages) {
  std::deque<Message>& queue = state("post_first").queue;
  queue.insert(queue.begin(), messages.begin(), messages.end());
}

void destroy_window(WindowHandle window) {
  WindowState& s = state("destroy_window");
  if (!s.windows.count(window)) return;
  send_message(window, WM_DESTROY);
  send_message(window, WM_NCDESTROY);
  s.windows.erase(window);
  if (window_system()) window_system()->DestroyNative(window);
}

bool is_window(WindowHandle window) { return state("is_window").windows.count(window) != 0; }

void window_module_init() { window_state.emplace(); }
void window_module_exit() {
  if (!window_state) return;
  // Windows still open close with the unit; their objects hear WM_DESTROY.
  while (!window_state->windows.empty()) destroy_window(window_state->windows.begin()->first);
  window_state.reset();
}
