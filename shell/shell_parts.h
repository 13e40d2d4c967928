// The game shell's owners, private to shell/. Each is defined in the one file
// that holds its behaviour. Five are complete only there, so no other file
// reaches into their fields; the main window and the script host are full
// classes in their public headers (game_window.h, game_script.h), reached
// through main_window() and game_script(). The unit (shell_unit.cpp) makes
// them at its init in the order listed and ends them at its exit in
// reverse: its commands first, the script host before the interaction's
// screen images, the window object last, as the unit has always taken them
// down.
#pragma once
#include <cstdint>
#include <memory>

#include "foundation/module.h"

class GameWindowI;    // game_window.cpp: the main window object
struct Interaction;   // interaction.cpp: the player's input, the modes and
                      // flags, the screen images, the story watch
class GameScriptI;    // game_script.cpp: the script host and its cells
struct SaveFolder;    // save_folder.cpp: the chosen folder, "nowhere" said
struct ReadMarkBook;  // static_data.cpp: the read marks, the current set
struct SaveRecords;   // save_block.cpp: what the start-up table registered
struct Closing;       // closing.cpp: the close and its grace
class Script;

// An owner with its file's deleter, so the unit ends what it cannot see.
template <class T>
using ShellPart = std::unique_ptr<T, void (*)(T*)>;
template <class T>
ShellPart<T> make_shell_part() {
  return ShellPart<T>(new T(), [](T* part) { delete part; });
}

// Each owner's file makes it.
ShellPart<GameWindowI> make_game_window();
ShellPart<Interaction> make_interaction();
ShellPart<GameScriptI> make_game_script();
ShellPart<SaveFolder> make_save_folder();
ShellPart<ReadMarkBook> make_read_mark_book();
ShellPart<SaveRecords> make_save_records();
ShellPart<Closing> make_closing();

// The running unit's owner; null while the unit is not running. Only the
// owners above have one, each defined in shell_unit.cpp.
template <class T>
T* running_part() = delete;
template <>
GameWindowI* running_part<GameWindowI>();
template <>
Interaction* running_part<Interaction>();
template <>
GameScriptI* running_part<GameScriptI>();
template <>
SaveFolder* running_part<SaveFolder>();
template <>
ReadMarkBook* running_part<ReadMarkBook>();
template <>
SaveRecords* running_part<SaveRecords>();
template <>
Closing* running_part<Closing>();
// The same where the unit must run: otherwise the unit_not_started logic
// error naming the operation.
template <class T>
T& shell_part(const char* operation) {
  if (T* part = running_part<T>()) return *part;
  unit_not_started(operation);
}

// The interaction's operations for the main loop, which takes the unit's owners
// once a pass (interaction.cpp; see interaction.h).
bool pump_messages(Interaction& interaction, GameWindowI& window, int32_t wait_ms, bool reset);
void end_restore(Interaction& interaction);
bool in_restore(const Interaction& interaction);
// The story watch after a slice (story_watch.h).
void watch_story(Interaction& interaction, const Script& script);
// The one story loop's pass, for the main loop and ScriptEval alike: a pump
// without reset (the main loop's waits for a message while no story is
// left), a slice of the story, the story watch. The main loop lowers the
// interrupt flag before the slice; ScriptEval's nested loop leaves it up.
enum class StoryPass { kQuit, kRan, kFinished };
StoryPass story_pass(Interaction& interaction, GameWindowI& window, GameScriptI& script, bool main_loop);
