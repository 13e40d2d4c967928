// sqstate.h - state shared by a VM and all its threads.
#pragma once

#include <algorithm>
#include <cstdint>

#include "sqclass.h"
#include "sqmem.h"
#include "sqobject.h"
#include "sqstring.h"
#include "sqtable.h"

struct SQVM;

// Steps (backward jumps and calls) of a VM and its threads count down one
// shared counter; only when it reaches zero does Tick look at the step budget
// and the host's close-request hook, so the hot path pays one decrement.
struct SQStepClock {
  static constexpr int64_t kIdle = int64_t(1) << 62;  // nothing to check
  int64_t countdown = kIdle;  // steps until the next Tick
  int64_t armed = kIdle;      // what countdown was last set to
  bool limited = false;       // a step budget is set
  int64_t left = 0;           // budget left when last armed
  SQINTERRUPTHOOK hook = nullptr;
  int64_t interval = 0;
  int64_t untilhook = 0;      // steps until the hook is due, when last armed
  bool interrupted = false;   // the hook asked to stop: every step asks again
  // Takes the steps counted since the last arming off budget and hook.
  void Settle() {
    int64_t used = armed - countdown;
    if (limited) left = left > used ? left - used : 0;
    if (hook) untilhook -= used;
    armed = countdown = 0;
  }
  void Arm() {
    int64_t n = kIdle;
    if (limited) n = std::min(n, std::max<int64_t>(left, 1));
    if (hook) n = std::min(n, interrupted ? 1 : std::max<int64_t>(untilhook, 1));
    armed = countdown = n;
  }
};

struct SQSharedState {
  SQAllocator _alloc;  // first: the string table allocates as it is made
  SQStepClock _steps;
  // Native entries nested across all its VMs: threads run on the one C stack.
  SQInteger _nativenesting = 0;
  SQStringTable _strings;
  SQCollectable* _gcchain = nullptr;
  SQObjectPtr _registry;
  SQObjectPtr _consts;
  SQObjectPtr _metamethodnames[MT_LAST];
  SQTable* _metamethodsmap = nullptr;  // name -> MT index
  SQObjectPtr _constructoridx;        // "constructor"
  // Default delegates.
  SQObjectPtr _table_default_delegate;
  SQObjectPtr _array_default_delegate;
  SQObjectPtr _string_default_delegate;
  SQObjectPtr _number_default_delegate;
  SQObjectPtr _closure_default_delegate;
  SQObjectPtr _generator_default_delegate;
  SQObjectPtr _thread_default_delegate;
  SQObjectPtr _class_default_delegate;
  SQObjectPtr _instance_default_delegate;
  SQObjectPtr _weakref_default_delegate;
  SQCOMPILERERROR _compilererrorhandler = nullptr;
  SQPRINTFUNCTION _printfunc = nullptr;
  bool _debuginfo = false;
  bool _notifyallexceptions = false;
  SQVec<char> _scratchpad;
  SQVM* _rootvm = nullptr;
  // What a script gets when the allocator has no memory: made at open, as
  // it cannot be made then.
  SQObjectPtr _outofmemory;
  // Memory held back for reporting that error (the error handler's call and
  // the host's log line): given back when memory runs out, taken again at
  // the host's next call or when a script catches the error. Large enough to be a mapping of its own, so once
  // given back any thread's next allocation can use it, whichever thread
  // opened the VM; untouched, it costs no pages.
  static constexpr size_t kReserve = 1024 * 1024;
  void* _reserve = nullptr;
  // The host's bound on the VM's memory (sq_setmemorylimit); 0: none.
  size_t _memorylimit = 0;
  int64_t MemoryBound() const { return _memorylimit ? (int64_t)_memorylimit : SQAllocator::kUnbounded; }

  explicit SQSharedState(const SQAllocator& alloc);
  ~SQSharedState();
  void Init();
  SQString* Str(const char* s, SQInteger len = -1) { return SQString::Create(this, s, len); }
  // Collects unreachable cycles; returns the number of objects freed.
  SQInteger CollectGarbage();
  // Breaks every remaining object (at close).
  void ReleaseAll();
  // A host's own allocator counts its memory itself, so the reserve comes
  // from it; the C library's comes from the system, as does a reserve of
  // this size.
  bool ReserveIsMapped() const { return _alloc.func == sq_default_alloc; }
  // The reserve counts under the bound: given back, it is room the bound
  // lets the report use; a VM held at its bound goes without it. `force`
  // takes it even then, so a script that caught one "out of memory" and
  // holds on meets the next one with the report's room still there.
  void TakeReserve(bool force = false) {
    if (_reserve || (!force && _alloc.left < (int64_t)kReserve)) return;
    _reserve = ReserveIsMapped() ? sq_map_reserve(kReserve) : _alloc.func(_alloc.ud, nullptr, 0, kReserve);
    if (_reserve) _alloc.left -= (int64_t)kReserve;
  }
  void GiveReserve() {
    if (!_reserve) return;
    if (ReserveIsMapped()) sq_unmap_reserve(_reserve, kReserve);
    else _alloc.func(_alloc.ud, _reserve, kReserve, 0);
    _reserve = nullptr;
    _alloc.left += (int64_t)kReserve;
  }
};

SQObjectPtr sq_make_string(SQSharedState* ss, const char* s, SQInteger len = -1);
