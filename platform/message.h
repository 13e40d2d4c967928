// The window message record: the numbers of the messages, keys and flags the
// window procedures were written against, so handlers translate one to one
// and tests can inject messages without a window system.
#pragma once
#include <cstdint>

using WindowHandle = uintptr_t;  // 0: no window

struct Message {
  WindowHandle window = 0;
  uint32_t message = 0;
  uintptr_t wparam = 0;
  intptr_t lparam = 0;
};

enum : uint32_t {
  WM_CREATE = 0x0001,
  WM_DESTROY = 0x0002,
  WM_MOVE = 0x0003,
  WM_SIZE = 0x0005,
  WM_ACTIVATE = 0x0006,
  WM_PAINT = 0x000F,
  WM_CLOSE = 0x0010,
  WM_QUIT = 0x0012,
  WM_DISPLAYCHANGE = 0x007E,
  WM_NCCREATE = 0x0081,
  WM_NCCALCSIZE = 0x0083,  // the window manager told of another frame around the window
  WM_NCDESTROY = 0x0082,
  WM_KEYDOWN = 0x0100,
  WM_KEYUP = 0x0101,
  WM_SYSKEYDOWN = 0x0104,
  WM_SYSKEYUP = 0x0105,
  WM_COMMAND = 0x0111,
  WM_SYSCOMMAND = 0x0112,
  WM_MOUSEFIRST = 0x0200,
  WM_MOUSEMOVE = 0x0200,
  WM_LBUTTONDOWN = 0x0201,
  WM_LBUTTONUP = 0x0202,
  WM_RBUTTONDOWN = 0x0204,
  WM_RBUTTONUP = 0x0205,
  WM_MBUTTONDOWN = 0x0207,
  WM_MBUTTONUP = 0x0208,
  WM_MOUSEWHEEL = 0x020A,
  WM_MOUSEHWHEEL = 0x020E,
  WM_DROPFILES = 0x0233,
};

// WM_ACTIVATE's low word; its high word is non-zero while minimised.
enum : uint32_t { WA_INACTIVE = 0, WA_ACTIVE = 1, WA_CLICKACTIVE = 2 };
// WM_SIZE's wparam.
enum : uint32_t { SIZE_MINIMIZED = 1 };
// WM_SYSCOMMAND's wparam, masked with 0xFFF0.
enum : uint32_t { SC_MINIMIZE = 0xF020, SC_MAXIMIZE = 0xF030, SC_CLOSE = 0xF060 };
// Mouse messages' wparam.
enum : uint32_t { MK_LBUTTON = 0x01, MK_RBUTTON = 0x02, MK_SHIFT = 0x04, MK_CONTROL = 0x08, MK_MBUTTON = 0x10 };
constexpr int32_t WHEEL_DELTA = 120;

// Virtual key codes.
enum : uint32_t {
  VK_BACK = 0x08, VK_TAB = 0x09, VK_RETURN = 0x0D, VK_SHIFT = 0x10, VK_CONTROL = 0x11,
  VK_MENU = 0x12, VK_PAUSE = 0x13, VK_ESCAPE = 0x1B, VK_SPACE = 0x20, VK_PRIOR = 0x21,
  VK_NEXT = 0x22, VK_END = 0x23, VK_HOME = 0x24, VK_LEFT = 0x25, VK_UP = 0x26,
  VK_RIGHT = 0x27, VK_DOWN = 0x28, VK_INSERT = 0x2D, VK_DELETE = 0x2E,
  VK_F1 = 0x70, VK_F4 = 0x73, VK_F12 = 0x7B,
};

// Window styles.
enum : uint32_t {
  WS_POPUP = 0x80000000u, WS_VISIBLE = 0x10000000u, WS_CLIPCHILDREN = 0x02000000u,
  WS_CAPTION = 0x00C00000u, WS_SYSMENU = 0x00080000u, WS_MINIMIZEBOX = 0x00020000u,
  WS_EX_TOPMOST = 0x00000008u,
};
constexpr int32_t CW_USEDEFAULT = static_cast<int32_t>(0x80000000u);

// The creation settings WM_CREATE and WM_NCCREATE carry in lparam: the
// place, the outer size and the style the window was created with.
struct CreateStruct {
  int32_t x = 0, y = 0, cx = 0, cy = 0;
  uint32_t style = 0;
};

constexpr intptr_t make_lparam(int32_t low, int32_t high) {
  return static_cast<intptr_t>(static_cast<uint32_t>((low & 0xFFFF) | ((high & 0xFFFF) << 16)));
}
constexpr int32_t low_word(uintptr_t v) { return static_cast<int32_t>(v & 0xFFFF); }
constexpr int32_t high_word(uintptr_t v) { return static_cast<int32_t>((v >> 16) & 0xFFFF); }
