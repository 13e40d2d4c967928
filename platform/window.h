// The window base: a top-level window bound to an object of the program
// from its first message until WM_DESTROY, its messages routed to the
// object's two virtual operations; the creation settings with the outer
// size and centring; and the message queue the pump reads.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/module.h"
#include "foundation/protect.h"
#include "platform/message.h"

class Window : copy_protect____::protect {
public:
  struct Option {
    uint32_t style = 0;
    std::string title;
    int32_t x = CW_USEDEFAULT, y = CW_USEDEFAULT, width = CW_USEDEFAULT, height = CW_USEDEFAULT;

    // The outer size for a client area. Frames belong to the window
    // manager and lie outside the client area, and there are no menu bars,
    // so the outer size is the client size.
    void Adjust(int32_t client_width, int32_t client_height);
    // Centres on the screen; negative when the window is larger.
    void Center();
  };

  Window() = default;
  // Destroys the native window if it is still open.
  virtual ~Window();

  // Creates the window; raises "Window::Create" when it cannot.
  void Create(const Option& option);

  virtual intptr_t WndProc(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam);
  virtual intptr_t OnMessage(WindowHandle window, uint32_t message, uintptr_t wparam,
                             intptr_t lparam) = 0;

  WindowHandle handle = 0;  // 0 before the window is created and after its WM_DESTROY
  bool active = false;
};

// Messages: sent ones run the window procedure at once; posted ones wait in
// the queue the pump reads.
intptr_t send_message(WindowHandle window, uint32_t message, uintptr_t wparam = 0, intptr_t lparam = 0);
intptr_t default_window_proc(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam);
// Queues a message. A key's repeat (a key-down with bit 30 of lparam set)
// is dropped while another repeat of that key waits, and a key's release
// takes back its repeats still queued: a held key never acts after it is
// let go. First presses and every other message all queue, in order.
void post_message(const Message& message);
void post_quit_message(int32_t code);
// Polls the window system (when the queue is empty, or a key's repeat is
// at its front), then looks at the queue without removing.
bool peek_message(Message& message);
// Removes the first message; false for WM_QUIT. Call after peek_message.
bool get_message(Message& message);
intptr_t dispatch_message(const Message& message);
// Waits until a message is queued or the time is up (negative: no limit).
void wait_message(int32_t wait_ms);
// Dispatches what is queued (and pending in the window system) but the
// player's input, keys and the mouse, which is taken out of the queue and
// returned in its order: for the messages windows get of their own before
// anything may act on input.
std::vector<Message> dispatch_all_but_input();
// Puts messages back at the front of the queue, in their order.
void post_first(const std::vector<Message>& messages);
// Sends WM_DESTROY and WM_NCDESTROY, then closes the native window.
void destroy_window(WindowHandle window);
bool is_window(WindowHandle window);
// The window base's unit: both drop every queued message; the exit first
// destroys the windows still open.
void window_module_init();
void window_module_exit();
inline constexpr Module kWindowUnit{"window base", window_module_init, window_module_exit, 1};
