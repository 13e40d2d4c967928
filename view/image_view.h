// The screen object: turns a change of the stage into frames. Prepare
// composes the stage into "from", applies the queued change (commit_stage
// with no type, else every action run to its end) and composes "to"; each
// Step then writes one frame into the shell's screen image: the live stage
// while the stage's own timed motions move, else a crossfade (type 1), hard
// mask wipe (2) or soft mask wipe (3) by elapsed time. The script class
// "Screen" and the script blend functions drive it too.
#pragma once
#include <cstdint>
#include <string>

#include "foundation/timer.h"

class ImageView {
public:
  enum Type : int32_t { NONE = 0, FADE = 1, MASK = 2, MASK_SOFT = 3 };

  ImageView() = default;
  virtual ~ImageView() = default;

  // With "Effect" 0 the duration becomes 0: the change shows at once.
  void Start(int32_t type, int32_t duration);
  void Prepare();
  // One frame; true while the transition or a stage motion still runs.
  bool Step();
  // Ends at once: every action finished, the next Step shows the stage.
  void Commit();
  // "from" (or "to") := a private copy of the screen image.
  void TransBegin();
  void TransEnd();
  // A blend of the current "from" and "to", composing nothing. A null or
  // empty mask name loads no mask.
  void TransSet(int32_t type, int32_t duration, const char* mask);
  // One blended frame into the screen image, not presented.
  void RenderTrans();
  // Draws the named picture of "image/mask" over the mask at (0, 0); a name
  // that matches nothing draws nothing.
  void LoadMask(const std::string& name);

  int32_t type = NONE;
  Timer timer;
  int32_t duration = 500;

private:
  int64_t Progress() const;
  bool Blend(int64_t progress);
};

// The second base of the transition commands.
class ViewBase {
public:
  // The whole transition with its frame loop: pumps, stops on the OK input
  // (cancelling skip), in skip mode or on quit, else steps and presents. A
  // null mask name loads no mask.
  void RunTransition(int32_t type, int32_t duration, const char* mask);
};

// The progress of a transition on a scale of 256: elapsed * 256 / duration
// in 64 bits, so it never falls while time passes.
int64_t transition_progress(uint32_t elapsed, int32_t duration);

