// The process-wide interaction state and the small functions every waiting
// loop, story command and script function goes through: the one message
// pump, the input code and mouse position, the interrupt and quit flags,
// skip and auto modes, presentation of the screen image and the configured
// window mode.
#pragma once
#include <cstdint>

class Image;

struct Interaction {
  int32_t input_code = 0;
  int32_t mouse_x = 0, mouse_y = 0;
  bool interrupt_flag = false;
  bool quit_flag = false;  // set once, never cleared
  bool skip_mode = false;
  bool auto_mode = false;
};
Interaction& interaction();
// Part of the shell's unit: both put the state back in its start state; init
// also makes both screen images (cleared), exit releases them.
void init_interaction();
void exit_interaction();

// One pass of the pump; false once the game is quitting. reset clears the
// interrupt flag and the input code first; a wait other than 0 first waits
// that long (negative: without limit) for a message.
bool pump_messages(int32_t wait_ms, bool reset);

void set_input_code(int32_t code);
int32_t get_input_code();
int32_t get_mouse_x();
int32_t get_mouse_y();

void switch_skip();
void switch_auto();
void cancel_skip();
void cancel_auto();
bool in_skip();
bool in_auto();
// A state load, a reset or a quit is under way.
bool in_restore();

// The 1280 x 720 screen and its snapshot, there while the unit runs.
Image& screen_image();
Image& snapshot_image();
void present_screen();
// Applies "Screen" and "Small" from the configuration to the main window.
void restore_screen();

// A mixin whose construction guarantees both screen images exist.
class GameMain {
public:
  GameMain();
};
