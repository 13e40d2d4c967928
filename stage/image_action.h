// Queued motions of the stage slots: each slot has a runner with a queue of
// actions (sub-folder, image name, a move with easing, arc and swing, a change
// of drawing order). Image commands only append; the view starts the queues
// with the stage's Commit and steps them per frame, and whatever must show the
// final state at once runs them to their end with FinishActions.
#pragma once
#include <cstdint>
#include <deque>
#include <string>

#include "foundation/timer.h"
#include "stage/image_port.h"

struct Move {
  // Milliseconds; 0 takes effect at once.
  int32_t delay = 0;
  // A displacement of the base position, or with absolute the target.
  int32_t mx = 0, my = 0;
  // Arc amplitudes, largest at mid-time.
  int32_t sx = 0, sy = 0;
  // One horizontal sine period of this amplitude.
  int32_t swing = 0;
  bool absolute = false;
  // 0 sine ease-in-out, 1 linear, 2 quadratic ease-in, 3 quadratic ease-out;
  // other values linear.
  int32_t accel = 0;
};

struct Action : Move {
  enum Order : int32_t { NONE = 0, FRONT = 1, BACK = 2, CLEAR = 3 };
  int32_t order = NONE;
  // Assigned to the slot when not empty.
  std::string name;
  // The slot's sub-folder when not empty; a single character empties it.
  std::string dir;
};

class Stage;

// A slot's runner, kept by the stage; names, clears and orders go through
// the stage, which they change beyond the slot.
class ImageAction {
public:
  // Ends the running action on its end position and starts the next ones;
  // true when a timed action now runs, false when the queue ran dry.
  bool Next(Stage& stage);
  // This frame's displayed position; true while the slot moves.
  bool Step(Stage& stage);
  bool Running() const { return current.delay != 0; }

  ImagePort* port = nullptr;
  Move current;
  Timer timer;
  std::deque<Action> queue;

private:
  void Land();
  void Start(Stage& stage, const Action& action);
};
