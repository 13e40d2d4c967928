// What the X server shows of the top-level windows, as a player sees them:
// where a window and the window manager's frame around it are, which window
// is on top at a point, which has the keyboard, and the usable area. Each
// call asks the server afresh; a window gone meanwhile reads as none.
#pragma once
#include <string>

namespace test {

struct XBox {
  int x = -1, y = -1, width = -1, height = -1;
  bool operator==(const XBox&) const = default;
  bool Contains(int px, int py) const { return px >= x && py >= y && px < x + width && py < y + height; }
};

class XWindows {
public:
  // The display of the given name; ok() false when it does not open.
  explicit XWindows(const std::string& display);
  ~XWindows();
  XWindows(const XWindows&) = delete;
  XWindows& operator=(const XWindows&) = delete;
  bool ok() const { return display_ != nullptr; }

  XBox Screen();
  // The first rectangle of _NET_WORKAREA, or without one the screen less
  // the docks' struts.
  XBox Usable();
  // The window's inside on the screen; all -1 when it is gone.
  XBox Client(unsigned long window);
  // The root's child that holds the window: the manager's frame, or the
  // window itself without one; 0 when it is gone.
  unsigned long TopLevel(unsigned long window);
  // A window's outside on the screen, its border included.
  XBox Outer(unsigned long window);
  bool Viewable(unsigned long window);
  // A shown window of that WM_CLASS class, anywhere in the tree; 0 for none.
  unsigned long ShownOfClass(const std::string& name);
  // Makes and maps a top-level window of a fixed size (its smallest and
  // largest size the same, as a game's window has them); Destroy ends it.
  unsigned long MakeFixedWindow(int width, int height);
  void Destroy(unsigned long window);
  // The topmost shown root child over the point (manager frames, bars and
  // override-redirect windows alike); 0 for none.
  unsigned long TopmostAt(int x, int y);
  // The root's child whose window the keys go to: the focus window's, or
  // with the focus on the pointer root the topmost one under the pointer;
  // 0 for none.
  unsigned long KeyboardTopLevel();
  // Whether a window manager holds the root's substructure redirect, and,
  // where it is one that says so, has named itself.
  bool ManagerRunning();
  bool ManagerNamed();

private:
  void* display_ = nullptr;
};

}  // namespace test
