// Queued motions of the stage slots: each slot has a runner with a queue of
// actions (sub-folder, image name, a move with easing, arc and swing, a change
// of drawing order). Image commands only append; the view starts the queues
// with commit_stage and steps them per frame, and whatever must show the
// final state at once runs them to their end with finish_all_actions.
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

class ImageAction {
public:
  // Ends the running action on its end position and starts the next ones;
  // true when a timed action now runs, false when the queue ran dry.
  bool Next();
  // This frame's displayed position; true while the slot moves.
  bool Step();
  bool Running() const { return current.delay != 0; }

  ImagePort* port = nullptr;
  Move current;
  Timer timer;
  std::deque<Action> queue;

private:
  void Land();
  void Start(const Action& action);
};

ImageAction* image_actions();

// Adopts a pending drawing order, if any. The first half of commit_stage.
void commit_pending_order();
// Next on every runner in slot order; true when any started a timed action.
bool start_next_actions();
// commit_pending_order, then start_next_actions.
bool commit_stage();
// One frame of every runner, by the tick clock; true while any slot moves.
bool step_all_actions();
// True while any runner has a timed action started.
bool any_action_running();
// Every queue run to its end at once; every slot rests at its base position.
void finish_all_actions();
