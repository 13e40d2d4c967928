// The stage and its unit: the eleven slots with their runners, the actor
// drawing order and the one waiting for the next commit, and the colour
// filter, kept in one Stage that the unit makes at init and ends at exit.
// Everything that changes them is an operation of the Stage; the unit also
// registers the image, order and filter commands, which call those.
#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "foundation/module.h"
#include "stage/image_action.h"
#include "stage/image_port.h"

class Image;

// What a save keeps of the stage: the filter, each slot's name, sub-folder
// and base position, and the actor order by slot number, bottom first.
struct StageSnapshot {
  struct Slot {
    std::string name, dir;
    int32_t base_x = 0, base_y = 0;
  };
  ColorFilter filter;
  std::array<Slot, kImagePorts> slots;
  std::vector<int32_t> order;
};

class Stage {
public:
  // Slots empty, queues empty, filter off.
  Stage();
  Stage(const Stage&) = delete;
  Stage& operator=(const Stage&) = delete;

  // One slot (0 to 10) and its fields; what reaches beyond the slot goes
  // through the operations below.
  ImagePort& Slot(int n) { return ports_[size_t(n)]; }
  const ImagePort& Slot(int n) const { return ports_[size_t(n)]; }

  // Gives the slot a new image name; slot 0 or 1 empties the whole stage
  // first, an actor joins the top of the order unless listed. Calls the
  // script hook "OnImageAssign" with the name.
  void Assign(int n, const char* name);
  // Empties the slot; on slot 0 or 1 every slot and the filter.
  void Clear(int n);
  void ClearAll() { Clear(0); }
  // A name beginning with "B" goes to the background, any other to the
  // visual slot, after the stage has been emptied.
  void AssignImage(const char* name);
  void SetFilter(int32_t add, int32_t sub) { filter_ = {add, sub}; }
  ColorFilter Filter() const { return filter_; }

  // The actor order and the one waiting for the next commit, by slot number.
  std::vector<int> Order() const;
  std::vector<int> PendingOrder() const;
  // Appends a slot to the waiting order; a number outside 0 to 10 is ignored.
  void ListNext(int32_t n);
  // Adopts the waiting order, if any. The first half of Commit.
  void CommitOrder();
  // Moves an actor to the top (front) or bottom of the order; other slots stay out.
  void Restack(int n, bool front);

  // Appends an action to the slot's queue; what is queued, unstarted.
  void Queue(int n, Action action) { runners_[n].queue.push_back(std::move(action)); }
  const std::deque<Action>& Queued(int n) const { return runners_[n].queue; }
  // Next on every runner in slot order; true when any started a timed action.
  bool StartActions();
  // CommitOrder, then StartActions.
  bool Commit();
  // One frame of every runner, by the tick clock; true while any slot moves.
  bool StepActions();
  // True while any runner has a timed action started.
  bool AnyRunning() const;
  // Every queue run to its end at once; every slot rests at its base position.
  void FinishActions();

  // Clears target, then the background, the actors and the visual slot.
  void Compose(Image& target) { Compose(target, true); }
  // The same without the actors.
  void ComposeBase(Image& target) { Compose(target, false); }

  // The resting stage (every action finished first).
  StageSnapshot Snapshot();
  // The stage rebuilt from a snapshot, its actions finished.
  void Restore(const StageSnapshot& snapshot);

private:
  void Compose(Image& target, bool with_actors);
  void Unlist(ImagePort* port);

  std::array<ImagePort, kImagePorts> ports_;
  // Plain pointers into ports_, first drawn first; duplicates are allowed.
  std::vector<ImagePort*> active_, pending_;
  ImageAction runners_[kImagePorts];
  ColorFilter filter_;
};

// The running unit's stage; a call outside the unit is the unit_not_started()
// logic error. Per-frame paths take it once per frame.
Stage& the_stage();

// Registers "img", "img0" to "img9", "imgx" and "filter", in that order,
// over a fresh stage.
void stage_module_init();
// Unregisters the commands; the stage goes with every slot, queue and list.
void stage_module_exit();
inline constexpr Module kStageUnit{"stage", stage_module_init, stage_module_exit, 4};
