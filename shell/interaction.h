// The interaction and the small functions every waiting loop, story command
// and script function goes through: the one message pump, the input code and
// mouse position, the interrupt and quit flags, skip and auto modes,
// presentation of the screen image and the configured window mode. The
// interaction is part of the shell's unit (a call while it is not running is
// the unit_not_started logic error); everything else reads and changes it
// through the functions below.
//
// The interrupt flag marks a restore: the running story scripts were
// replaced (a reset, a state load) or a quit was asked for, and the calls
// that were running then (Squirrel code, nested story loops, waiting loops)
// must unwind without storing results or starting sounds. begin_restore
// raises it. It comes down in one place only, end_restore, which the main
// loop calls before each step it gives the story machine: no call from
// before the restore is left by then, and the story runs at its new place
// with the flag down. A message pump leaves it alone.
#pragma once
#include <cstdint>

#include "graphics/image.h"

// One pass of the pump; false once the game is quitting. reset clears the
// input code first; a wait other than 0 first waits that long (negative:
// without limit) for a message. It handles the queued messages up to the
// first that gives an input code; the rest wait for the next pump.
bool pump_messages(int32_t wait_ms, bool reset);
// The quit message has been seen: set once, never cleared.
bool quit_seen();
// The one wait for input, of the script's wait(), the movie and every
// waiting story command: a pump that clears the input code, first waiting
// up to ms (negative: without limit) for a message. False once the game is
// closing (closing.h): the caller ends its wait at once.
bool wait_for_input(int32_t ms);
// The same for the story's waiting commands (.wait, text, transitions,
// effects), which also end early when the story was replaced (a reset, a
// state load), on a click or Return (which ends skipping too) and while
// skipping.
bool story_wait(int32_t ms);
// Counts the pumps that waited or cleared the input code: each one is the
// story handing the screen back (a wait, text, a transition).
uint64_t screen_handbacks();

// The player's last input (an ID_* code, 0 for none) until the next
// resetting pump or the next post.
void post_input_code(int32_t code);
int32_t get_input_code();
// The same for an input of the mouse's (a button, the wheel, a drag): the
// code alone does not tell a click from Return.
void post_mouse_input(int32_t code);
bool input_by_mouse();
// Whether the code came from a held key's auto-repeat rather than a press:
// a question opened by a key must not take that key's repeats for answers.
// Marked after the key's code is posted.
void mark_input_repeated();
bool input_by_repeat();
// Where the pump and the window's mouse messages last saw the pointer.
void set_mouse_position(int32_t x, int32_t y);
int32_t get_mouse_x();
// The left button as the window's mouse messages last had it: a button
// acting on release tells the release from a key's, both without a code.
void set_left_button(bool down);
bool left_button_down();
int32_t get_mouse_y();

void switch_skip();
void switch_auto();
void cancel_skip();
void cancel_auto();
// The modes as switched, whatever the focus and the keyboard say.
bool skip_switched();
bool auto_switched();
// The modes in effect: Ctrl held over the active window skips (and ends
// both switches); with "NoActive" set they pause while the window is inactive.
bool in_skip();
bool in_auto();

// See the rule above.
void begin_restore();
void end_restore();
// A state load, a reset or a quit is under way, or the game is quitting.
bool in_restore();

// The 1280 x 720 screen and its snapshot, made cleared by the shell's init.
// Each answer is a handle that shares the pixels: drawing into it draws on
// the screen, while assigning it, or making it anew, changes the caller's
// handle only.
Image screen_image();
Image snapshot_image();
// The snapshot becomes a copy of the screen as it is now.
void take_snapshot();
void present_screen();
// Applies "Screen" and "Small" from the configuration to the main window.
void restore_screen();
