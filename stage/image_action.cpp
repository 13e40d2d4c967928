// ImageAction: the queued motions of each stage slot (see image_action.h).
#include "stage/image_action.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "stage/stage_module.h"
#include "storyscript/word_numbers.h"


void ImageAction::Land() {
  port->base_x = clamp32(int64_t(port->base_x) + current.mx);
  port->base_y = clamp32(int64_t(port->base_y) + current.my);
  current = Move();
}

bool ImageAction::Next(Stage& stage) {
  for (;;) {
    Land();
    if (queue.empty()) {
      port->x = port->base_x;
      port->y = port->base_y;
      return false;
    }
    // Out of the queue before anything runs: the assignment's script hook may
    // come back here (a script that finishes all actions), and must find
    // neither this action again nor a reference into a changed queue.
    Action action = std::move(queue.front());
    queue.pop_front();
    Start(stage, action);
    if (current.delay != 0) {
      timer.Reset();
      return true;
    }
  }
}

void ImageAction::Start(Stage& stage, const Action& action) {
  if (!action.dir.empty()) {
    if (action.dir.size() == 1)
      port->dir.clear();
    else
      port->dir = action.dir;
    port->image.Release();
  }
  if (!action.name.empty()) stage.Assign(port->index, action.name.c_str());
  // A hook that came back here may have left an action running: it ends now,
  // so each action moves the slot exactly once.
  Land();
  current = action;
  if (current.absolute) {
    current.mx = clamp32(int64_t(action.mx) - port->base_x);
    current.my = clamp32(int64_t(action.my) - port->base_y);
  }
  if (action.order == Action::CLEAR) return stage.Clear(port->index);
  if (action.order == Action::FRONT || action.order == Action::BACK)
    stage.Restack(port->index, action.order == Action::FRONT);
}

namespace {

double ease(double r, int32_t accel) {
  switch (accel) {
    case 0: return (std::sin((r - 0.5) * std::numbers::pi) + 1) * 0.5;
    case 2: return r * r;
    case 3: return (2 - r) * r;
    default: return r;
  }
}

}  // namespace

bool ImageAction::Step(Stage& stage) {
  if (current.delay == 0) return false;
  int32_t t = static_cast<int32_t>(timer.Get());
  if (t >= current.delay) {
    if (!Next(stage)) return false;
    t = 0;
  }
  const double r = double(t) / current.delay;
  int32_t x = port->base_x, y = port->base_y;
  if (current.mx || current.my) {
    const double e = ease(r, current.accel);
    x = trunc32(port->base_x + current.mx * e);
    y = trunc32(port->base_y + current.my * e);
  }
  if (current.sx || current.sy) {
    const double s = std::sin(r * std::numbers::pi);
    x = trunc32(x + current.sx * s);
    y = trunc32(y + current.sy * s);
  }
  if (current.swing) x = trunc32(std::sin(r * std::numbers::pi * 2) * current.swing + x);
  port->x = x;
  port->y = y;
  return true;
}
