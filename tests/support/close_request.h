// What a window manager sends when the player clicks a window's close
// button: a WM_DELETE_WINDOW message (a bare Xvfb has no manager to do it).
#pragma once
#include <string>

namespace test {

// window: the id as xdotool prints it. False when it could not be sent.
bool ask_window_to_close(const std::string& display, const std::string& window);

}  // namespace test
