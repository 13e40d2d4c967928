// A story that runs on for seconds without handing the screen back (no
// wait, no text, no transition) shows a frozen window and says nothing; the
// main loop watches for it, so the author learns where it loops.
#pragma once
#include <cstdint>
#include <string>

class Script;

class StoryWatch {
public:
  static constexpr uint32_t kStuckMs = 5000;
  // The loop must have closed this recently: a stretch spent in one long
  // command is no loop.
  static constexpr uint32_t kLoopRecentMs = 1000;
  // After each slice of the main loop; `handbacks` is screen_handbacks().
  // Once the story has run kStuckMs since the last hand-back, logs one line
  // naming the script and the line of the jump that closes its loop, if the
  // story is still looping; once per such stretch.
  void AfterSlice(const Script& script, uint64_t handbacks);

private:
  void Restart(uint64_t handbacks);

  const void* top_ = nullptr;  // the top instance after the last slice
  std::string loop_script_;
  int32_t loop_line_ = 0;
  uint32_t loop_tick_ = 0;  // when the loop last closed
  uint64_t handbacks_ = 0;
  uint32_t since_ = 0;
  bool said_ = false;
  bool watching_ = false;  // a stretch is being timed
};
