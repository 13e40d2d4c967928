// The interaction state and the small functions every waiting loop, story
// command and script function goes through: the one message pump, the input
// code and mouse position, the interrupt and quit flags, skip and auto modes,
// presentation of the screen image and the configured window mode. The state
// is part of the shell's unit (a call while it is not running is the
// unit_not_started logic error); everything else reads and changes it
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
// Script code still running this long after the quit was seen, neither
// waiting nor returning, is stopped: a clean-up that simply runs on (writes
// its settings, say) has this long, and the process still ends well within
// 3 s of the close.
constexpr uint32_t kQuitGraceMs = 2500;
// The waits after the quit that a script's nested loops may take on the way
// out; the next is a loop ignoring the 0.
constexpr uint32_t kQuitWaitsAllowed = 64;
// For the script VM's interrupt check: true once a script has been stopped
// after the quit (from then on, every time, so no try/catch swallows it), or
// runs on past the grace, which is said once and fails the run. False while
// the shell is not running.
bool script_outlives_quit();
// For the script's wait(): it has returned 0 for the quit. Waits after
// that past kQuitWaitsAllowed, or past the grace, ignore the close:
// script_waits_after_quit stops the script (said once, the run failed) and
// answers true.
void tell_script_of_quit();
bool script_waits_after_quit();
// For a script's sleep: the part of the grace left once the quit was seen
// (0 when it is over), -1 before the quit or while the shell is not running.
int32_t quit_grace_left_ms();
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
