// sqvm.cpp - the stack, frames, calls, errors and generators; the instruction loop is in sqexecute.cpp.
#include "sqvm.h"

#include <cstdio>
#include <cstring>

#include "sqclass.h"

// Reserves room for 256 slots above _top before any frame runs, so the first pushes need no
// growth; the three vectors take their memory from the shared state's allocator.
SQVM::SQVM(SQSharedState* ss)
    : SQCollectable(ss), _calls(&ss->_alloc), _traps(&ss->_alloc), _vargsstack(&ss->_alloc), _ss(ss) {
  EnsureStack(256);
}

SQVM::~SQVM() {
  // Clear runs first so every reference in the slots and fields is dropped; only then does
  // FreeStack destroy the slots and hand the block back.
  Clear();
  FreeStack(_stack, _stacksize);
}

// The VM is returned through the shared state's allocator, the same one its stack and vectors draw
// from.
void SQVM::Release() { sq_delete(_ss->_alloc, this); }

// Destroys each of the n constructed slots in place, then frees the block with the same byte count
// it was allocated with; a null block is ignored.
void SQVM::FreeStack(SQObjectPtr* s, SQInteger n) {
  if (!s) return;
  for (SQInteger i = 0; i < n; i++) s[i].~SQObjectPtr();
  _ss->_alloc.Free(s, (size_t)n * sizeof(SQObjectPtr));
}

void SQVM::Clear() {
  // Every allocated slot is nulled, not only those below _top, while the stack block itself is
  // kept for reuse.
  for (SQInteger i = 0; i < _stacksize; i++) _stack[i].Null();
  _calls.clear();
  _traps.clear();
  sq_freevec(_vargsstack);
  _roottable.Null();
  _lasterror.Null();
  _errorhandler.Null();
  _debughook.Null();
  _threadfunc.Null();
  _top = _stackbase = 0;
}

void SQVM::Traverse(void (*f)(SQObject&, void*), void* ud) {
  // Visits every allocated slot, not only those below _top, so values left above the top are still
  // reached.
  for (SQInteger i = 0; i < _stacksize; i++) f(_stack[i], ud);
  for (auto& v : _vargsstack) f(v, ud);
  f(_roottable, ud);
  f(_lasterror, ud);
  f(_errorhandler, ud);
  f(_debughook, ud);
  f(_threadfunc, ud);
}

void SQVM::EnsureStack(SQInteger n) {
  // Guarantees n free slots above _top. The size doubles from the current size, or from 256 when
  // empty. For example, size 256, top 250 and n 16 need 266 slots, so the size becomes 512.
  SQInteger need = _top + n;
  if (need <= _stacksize) return;
  SQInteger ns = _stacksize ? _stacksize : 256;
  while (ns < need) ns *= 2;
  // Existing values are moved into the new block and the rest are default-constructed. Any
  // reference to an old slot is invalid after this.
  auto* s = static_cast<SQObjectPtr*>(_ss->_alloc.Alloc((size_t)ns * sizeof(SQObjectPtr)));
  for (SQInteger i = 0; i < _stacksize; i++) new (&s[i]) SQObjectPtr(std::move(_stack[i]));
  for (SQInteger i = _stacksize; i < ns; i++) new (&s[i]) SQObjectPtr();
  FreeStack(_stack, _stacksize);
  _stack = s;
  _stacksize = ns;
}

void SQVM::Trim() {
  constexpr SQInteger kKeptSlots = SQInteger(1) << 16;  // 1 MiB
  constexpr size_t kKeptBlocks = 8;
  // Shrinks only while no call is active. The call list keeps 8 blocks. The stack drops to 65536
  // slots only when it is larger and at most half of that is in use.
  if (!_calls.empty()) return;
  if (_calls.blocks() > kKeptBlocks) _calls.trim(kKeptBlocks);
  // For example, 262144 slots with top 100 shrink to 65536; with top 40000, above 32768, the stack
  // is kept.
  if (_stacksize <= kKeptSlots || _top > kKeptSlots / 2) return;
  SQObjectPtr* s;
  try {
    s = static_cast<SQObjectPtr*>(_ss->_alloc.Alloc((size_t)kKeptSlots * sizeof(SQObjectPtr)));
  } catch (const std::bad_alloc&) {
    return;  // the larger stack serves as well
  }
  // Only slots below _top are moved; anything above the top goes away with the old block.
  for (SQInteger i = 0; i < _top; i++) new (&s[i]) SQObjectPtr(std::move(_stack[i]));
  for (SQInteger i = _top; i < kKeptSlots; i++) new (&s[i]) SQObjectPtr();
  FreeStack(_stack, _stacksize);
  _stack = s;
  _stacksize = kKeptSlots;
}

void SQVM::GrowFor(const SQObject& o) {
  // The copy is taken before EnsureStack because growth moves every slot, and o may be one of
  // them.
  SQObjectPtr keep(o);  // o may live in the stack being moved
  EnsureStack(16);
  // The value is stored in the first slot above the top, and _top comes back to where it was.
  _stack[_top++] = std::move(keep);
  _top--;
}

// Only records the message in _lasterror; callers signal the failure by returning false.
void SQVM::Raise(const std::string& msg) { _lasterror = SQObjectPtr(_ss->Str(msg.data(), (SQInteger)msg.size())); }

static std::string KeyText(const SQObject& o) {
  char buf[64];
  switch (o._type) {
    // Keys are quoted at most 50 bytes long; integers use "%d", floats "%.14g", and other types
    // show only their type name.
    case OT_STRING: return std::string(_string(o)->_val, (size_t)std::min<SQInteger>(_string(o)->_len, 50));
    case OT_INTEGER: std::snprintf(buf, sizeof buf, "%d", _integer(o)); return buf;
    case OT_FLOAT: std::snprintf(buf, sizeof buf, "%.14g", (double)_float(o)); return buf;
    default: return sq_typename(o);
  }
}

void SQVM::RaiseIdxError(const SQObject& key) { Raise("the index '" + KeyText(key) + "' does not exist"); }

void SQVM::RaiseCompareError(const SQObject& a, const SQObject& b) {
  Raise("comparsion between '" + sq_printobjval(a) + "' and '" + sq_printobjval(b) + "'");
}

static std::string TypeMaskText(SQInteger mask) {
  // Joins, with '|', the names of the types whose raw bit is set in the mask, in this table's
  // order; an empty mask gives an empty string.
  static const SQObjectType types[] = {OT_NULL,     OT_INTEGER,  OT_FLOAT,  OT_BOOL,  OT_STRING,        OT_TABLE,
                                       OT_ARRAY,    OT_USERDATA, OT_CLOSURE, OT_NATIVECLOSURE, OT_GENERATOR,
                                       OT_USERPOINTER, OT_THREAD, OT_FUNCPROTO, OT_CLASS, OT_INSTANCE, OT_WEAKREF};
  std::string s;
  for (SQObjectType t : types) {
    if (mask & _RAW_TYPE(t)) {
      if (!s.empty()) s += "|";
      s += sq_typename(t);
    }
  }
  return s;
}

void SQVM::RaiseParamTypeError(SQInteger nparam, SQInteger typemask, SQInteger type) {
  char buf[32];
  // nparam is printed as given; CallNative passes a 0-based slot index.
  std::snprintf(buf, sizeof buf, "%d", nparam);
  Raise(std::string("parameter ") + buf + " has an invalid type '" + sq_typename((SQObjectType)type) +
        "' ; expected: '" + TypeMaskText(typemask) + "'");
}

void SQVM::CallErrorHandler(const SQObject& err) {
  // Only a closure or native closure is called, and never from inside another hook or handler.
  if (_errorhandler._type != OT_CLOSURE && _errorhandler._type != OT_NATIVECLOSURE) return;
  if (_inhook) return;
  SQObjectPtr h = _errorhandler;
  SQObjectPtr e(err);
  // The handler's own errors must not replace the error being reported, so _lasterror is restored
  // afterwards.
  SQObjectPtr savederr = _lasterror;
  _inhook = true;
  SQInteger top = _top;
  try {
    Push(h);
    Push(_roottable);
    Push(e);
    SQObjectPtr out;
    // After the three pushes, _top - 2 is the root table's slot, which becomes the handler's
    // 'this'; the error is its second argument.
    Call(h, 2, _top - 2, out, false);
  } catch (const std::bad_alloc&) {
    // A handler without memory goes unheard; the error it was told of goes on.
  }
  while (_top > top) Pop();
  _inhook = false;
  _lasterror = savederr;
}

void SQVM::CallDebugHook(SQInteger type, SQInteger forcedline) {
  if (_inhook) return;
  // Reports on the innermost frame. A native frame has no closure, so source and name stay null
  // and the line is forcedline.
  SQCallInfo& ci = _calls.back();
  SQObjectPtr hook = _debughook;
  SQObjectPtr src, name;
  SQInteger line = forcedline;
  if (ci.closure) {
    SQFunctionProto* p = ci.closure->Proto();
    src = p->_sourcename;
    name = p->_name;
    if (!forcedline) {
      SQInteger pc = (SQInteger)(ci.ip - p->_code.data());
      // The line comes from the instruction before ip, clamped to 0 at the function's start.
      line = p->GetLine(pc > 0 ? pc - 1 : 0);
    }
  }
  _inhook = true;
  SQObjectPtr savederr = _lasterror;
  SQInteger top = _top;
  Push(hook);
  Push(_roottable);
  Push(SQObjectPtr(type));
  Push(src);
  Push(SQObjectPtr(line));
  Push(name);
  SQObjectPtr out;
  // The hook gets five values from top + 1: the root table as 'this', then the event type, source,
  // line and name. Its result is dropped, and _lasterror is restored below.
  Call(hook, 5, top + 1, out, false);
  while (_top > top) Pop();
  _lasterror = savederr;
  _inhook = false;
}

SQInteger SQFunctionProto::GetLine(SQInteger pc) const {
  // Scans entries in pc order and keeps the line of the last one whose pc is not past pc. With
  // entries (0,3), (5,4) and (9,7), pc 6 gives 4. Before the first entry the first line is used;
  // with no entries the result is 0.
  SQInteger line = _lineinfos.empty() ? 0 : _lineinfos[0].line;
  for (auto& li : _lineinfos) {
    if (li.pc > pc) break;
    line = li.line;
  }
  return line;
}

__attribute__((noinline)) bool SQVM::Tick() {
  SQStepClock& c = _ss->_steps;
  // Settles the step clock before reading it and re-arms it afterwards on every path.
  c.Settle();
  bool ok = true;
  if (c.limited && c.left == 0) {
    Raise("the step budget is exhausted");
    ok = false;
  } else if (c.hook && (c.interrupted || c.untilhook <= 0)) {
    // The hook runs when the countdown to it has run out, or again while a previous call left the
    // script interrupted. A nonzero answer keeps it interrupted.
    c.untilhook = c.interval;
    c.interrupted = c.hook(this) != SQFalse;
    if (c.interrupted) {
      Raise("the script was interrupted");
      ok = false;
    }
  }
  c.Arm();
  return ok;
}

// ---- frames ----

bool SQVM::StartCall(SQClosure* c, SQInteger target, SQInteger nargs, SQInteger stackbase, bool tailcall) {
  SQFunctionProto* p = c->Proto();
  SQInteger nparams = p->_nparams;
  // Missing trailing arguments come from the closure's defaults. With 4 params, 2 defaults and 3
  // arguments, slot 3 takes default 3 - (4 - 2) = 1; fewer than 2 arguments is an error.
  if (nargs < nparams) {
    SQInteger nd = p->_ndefaults;
    if (nargs < nparams - nd) {
      Raise("wrong number of parameters");
      return false;
    }
    for (SQInteger i = nargs; i < nparams; i++)
      _stack[stackbase + i] = c->_defaultparams[(size_t)(i - (nparams - nd))];
  } else if (nargs > nparams && !p->_varparams) {
    Raise("wrong number of parameters");
    return false;
  }
  if (CallsFull() || StackFull(stackbase + p->_stacksize)) {
    Raise("stack overflow");
    return false;
  }
  // When the environment is a weak reference, the 'this' slot is replaced by the object it refers
  // to.
  if (c->_env._type == OT_WEAKREF) _stack[stackbase] = _weakref(c->_env)->_obj;
  SQInteger nvargs = nargs > nparams ? nargs - nparams : 0;
  // No frame is pushed for a generator. Params move into the generator's own stack, vargs are kept
  // apart and outer values follow the params. The generator lands in target, and Call spots this
  // case because the frame count did not change.
  if (p->_generator) {
    SQGenerator* g = sq_new<SQGenerator>(_ss->_alloc, _ss, c);
    SQObjectPtr go(g);
    g->_stack.resize((size_t)p->_stacksize);
    for (SQInteger i = 0; i < nparams; i++) g->_stack[(size_t)i] = std::move(_stack[stackbase + i]);
    for (SQInteger i = 0; i < nvargs; i++) g->_vargs.push_back(std::move(_stack[stackbase + nparams + i]));
    for (size_t i = 0; i < c->_outervalues.size(); i++) g->_stack[(size_t)nparams + i] = c->_outervalues[i];
    _stack[target] = go;
    return true;
  }
  if (stackbase + p->_stacksize + 16 > _stacksize) {
    SQInteger oldtop = _top;
    // _top is lowered to stackbase so that EnsureStack counts free room from this frame's base.
    // With base 300 and a frame of 40 slots, 356 slots are needed.
    _top = stackbase;
    try {
      EnsureStack(p->_stacksize + 16);
    } catch (const std::bad_alloc&) {
      _top = oldtop;  // the caller's slots are still to be released
      throw;
    }
    _top = oldtop;
  }
  // vbase marks where this frame's vargs start in the shared vargs stack; LeaveFrame truncates
  // back to it.
  SQInteger vbase = (SQInteger)_vargsstack.size();
  for (SQInteger i = 0; i < nvargs; i++) _vargsstack.push_back(std::move(_stack[stackbase + nparams + i]));
  SQInteger n = nparams;
  // Outer values go into the slots right after the params.
  for (auto& o : c->_outervalues) _stack[stackbase + n++] = o;
  SQInteger end = stackbase + p->_stacksize;
  // Slots above the arguments are written before they are read; stale
  // values there are released when the frame ends.
  SQCallInfo& ci = _calls.emplace_back();
  ci.ip = p->_code.data();
  ci.literals = p->_literals.data();
  ci.closure = c;
  ci.base = stackbase;
  ci.target = target;
  ci.stacktop = end;
  ci.vargsbase = vbase;
  ci.nvargs = nvargs;
  // A frame is marked special when it holds vargs.
  ci.special = nvargs > 0;
  (void)tailcall;
  // The top moves to the end of the frame's declared stack.
  _top = end;
  // Reports a 'c' (call) event with the line of the function's first instruction.
  if (_debughook._type != OT_NULL && !_inhook) CallDebugHook('c', p->GetLine(0));
  return true;
}

void SQVM::LeaveFrame() {
  SQCallInfo& ci = _calls.back();
  SQInteger idx = (SQInteger)_calls.size() - 1;
  while (!_traps.empty() && _traps.back().ciindex >= idx) _traps.pop_back();
  if ((SQInteger)_vargsstack.size() > ci.vargsbase) _vargsstack.resize((size_t)ci.vargsbase);
  SQInteger base = ci.base;
  SQInteger top = _top;
  bool gen = ci.generator != nullptr;
  _calls.pop_back();
  // A generator frame also holds its generator in the slot below base, put there by
  // ResumeGenerator; nulling it drops that reference.
  if (gen) _stack[base - 1].Null();
  for (SQInteger i = base; i < top; i++) _stack[i].Null();
  // After a script caller the top returns to that caller's frame end; otherwise it is the slot
  // below base.
  if (!_calls.empty()) {
    SQCallInfo& prev = _calls.back();
    if (prev.closure)
      _top = prev.stacktop;
    else
      _top = base - 1;
  } else {
    _top = base - 1;
  }
  if (_top < 0) _top = 0;
}

bool SQVM::CallNative(SQNativeClosure* nc, SQInteger nargs, SQInteger stackbase, SQObjectPtr& out, bool& suspend) {
  suspend = false;
  SQInteger nchk = nc->_nparamscheck;
  // A positive check needs exactly that many arguments, a negative one at least its magnitude, and
  // zero none. A check of -2 accepts 2 or more.
  if ((nchk > 0 && nargs != nchk) || (nchk < 0 && nargs < -nchk)) {
    Raise("wrong number of parameters");
    return false;
  }
  SQInteger ntc = (SQInteger)nc->_typecheck.size();
  // Arguments beyond the mask list are not checked, nor is a mask of -1. A slot passes when its
  // type shares a bit with the mask.
  for (SQInteger i = 0; i < ntc && i < nargs; i++) {
    SQInteger mask = nc->_typecheck[(size_t)i];
    if (mask != -1 && !(_stack[stackbase + i]._type & mask)) {
      RaiseParamTypeError(i, mask, _stack[stackbase + i]._type);
      return false;
    }
  }
  if (CallsFull()) {
    Raise("stack overflow");
    return false;
  }
  SQInteger oldtop = _top, oldbase = _stackbase;
  // The native sees its arguments ending at the top, and its outer values pushed after them, with
  // 32 spare slots.
  _top = stackbase + nargs;
  if (_top + (SQInteger)nc->_outervalues.size() + 32 > _stacksize) EnsureStack((SQInteger)nc->_outervalues.size() + 32);
  for (auto& o : nc->_outervalues) _stack[_top++] = o;
  if (nc->_env._type == OT_WEAKREF) _stack[stackbase] = _weakref(nc->_env)->_obj;
  _stackbase = stackbase;
  // Every field is set here. A null closure marks a native frame, and LeaveFrame checks for it in
  // the caller's frame.
  SQCallInfo& ci = _calls.grow();
  ci.ip = nullptr;
  ci.literals = nullptr;
  ci.closure = nullptr;
  ci.native = nc;
  ci.base = stackbase;
  ci.target = stackbase - 1;
  ci.stacktop = 0;
  ci.vargsbase = (SQInteger)_vargsstack.size();
  ci.nvargs = 0;
  ci.generator = nullptr;
  ci.foreachexit = nullptr;
  ci.root = ci.constructing = ci.special = false;
  SQInteger ret;
  try {
    ret = nc->_function(this);
  } catch (...) {
    // On any exception the native's slots are cleared and the frame, top and base are put back
    // before it propagates.
    for (SQInteger i = stackbase; i < _top; i++) _stack[i].Null();
    _calls.pop_back();
    _top = oldtop;
    _stackbase = oldbase;
    throw;
  }
  bool ok = true;
  // The return code decides the result. Suspend yields the top value only when _suspendretval is
  // set. A negative code is an error the native already raised. A positive code returns the top
  // slot, for example after pushing one value and returning 1. Zero returns null.
  if (ret == SQ_SUSPEND_FLAG) {
    suspend = true;
    if (_suspendretval && _top > stackbase) out = Top();
    else out.Null();
  } else if (ret < 0) {
    ok = false;
  } else if (ret > 0) {
    out = _top > stackbase ? Top() : SQObjectPtr();
  } else {
    out.Null();
  }
  SQInteger top = _top;
  _calls.pop_back();
  // Plain values may stay behind above the top; references are released.
  for (SQInteger i = stackbase; i < top; i++)
    if (ISREFCOUNTED(_stack[i]._type)) _stack[i].Null();
  _top = oldtop;
  _stackbase = oldbase;
  return ok;
}

bool SQVM::Call(const SQObjectPtr& closure_, SQInteger nargs, SQInteger stackbase, SQObjectPtr& out, bool raiseerror) {
  // The callee is copied, because closure_ may refer to a stack slot that moves when the stack
  // grows.
  SQObjectPtr closure = closure_;
  size_t savedcalls = _calls.size();
  size_t savedtraps = _traps.size();
  size_t savedvargs = _vargsstack.size();
  // Everything saved here is what Unwind puts back if a C++ exception escapes.
  SQInteger savedtop = _top, savedbase = _stackbase, savednative = _nnativecalls;
  try {
    switch (closure._type) {
      case OT_CLOSURE: {
        // Each script call from C++ nests another Execute on the native stack, so that depth is
        // limited.
        if (NativeNestingFull()) {
          Raise("stack overflow");
          return false;
        }
        if (!Step()) return false;
        SQInteger target = stackbase - 1;
        // When PushPlainFrame pushes no frame, StartCall sets up the call instead.
        if (!PushPlainFrame(_closure(closure), nargs, stackbase)) {
          if (!StartCall(_closure(closure), target, nargs, stackbase, false)) return false;
          if (_calls.size() == savedcalls) {  // a generator was made
            out = _stack[target];
            _top = savedtop;
            return true;
          }
        }
        // The new frame is flagged root, and Execute starts from its index.
        _calls.back().root = true;
        EnterNative();
        bool ok = Execute((SQInteger)_calls.size() - 1, out, raiseerror);
        LeaveNative();
        // A suspended run keeps its frames and top as they are so that Resume can go on.
        if (_suspended) return ok;
        _top = savedtop;
        return ok;
      }
      case OT_NATIVECLOSURE: {
        bool suspend;
        EnterNative();
        bool ok = CallNative(_nativeclosure(closure), nargs, stackbase, out, suspend);
        LeaveNative();
        // Nothing could later resume a native frame entered from here, so suspending is an error.
        if (suspend) {
          Raise("cannot suspend through native calls");
          return false;
        }
        return ok;
      }
      case OT_CLASS: {
        SQObjectPtr inst, ctor;
        if (!CreateClassInstance(_class(closure), inst, ctor)) return false;
        // The instance replaces the class in the 'this' slot, so the constructor gets the same
        // arguments. Its result is dropped and the instance is returned.
        _stack[stackbase] = inst;
        // Without a constructor, arguments are ignored.
        if (ctor._type != OT_NULL) {
          SQObjectPtr r;
          if (!Call(ctor, nargs, stackbase, r, raiseerror)) return false;
        }
        out = inst;
        return true;
      }
      case OT_TABLE:
      case OT_USERDATA:
      case OT_INSTANCE: {
        SQObjectPtr mm;
        if (GetMetaMethod(closure, MT_CALL, mm)) {
          std::vector<SQObjectPtr> args;
          // Arguments are copied out first, because CallMetaMethod pushes above the top and may
          // move the stack; the object itself becomes _call's 'this'.
          for (SQInteger i = 0; i < nargs; i++) args.push_back(_stack[stackbase + i]);
          // A failing _call reads as no _call at all.
          if (CallMetaMethod(mm, closure, nargs, args.data(), out)) return true;
        }
        break;
      }
      default: break;
    }
    Raise(std::string("attempt to call '") + sq_typename(closure) + "'");
    return false;
  } catch (...) {
    // Restores the state saved at entry before the exception continues.
    Unwind(savedcalls, savedtraps, savedvargs, savedtop, savedbase, savednative);
    throw;
  }
}

// A C++ exception crossed a call: drops the frames and slots it left behind.
void SQVM::Unwind(size_t savedcalls, size_t savedtraps, size_t savedvargs, SQInteger savedtop, SQInteger savedbase,
                  SQInteger savednative) {
  while (_calls.size() > savedcalls) {
    // Generator frames are marked dead, since their state cannot be saved into the generator.
    if (_calls.back().generator) _calls.back().generator->_state = SQGenerator::eDead;
    SQInteger b = _calls.back().base;
    // Each dropped frame's slots are nulled from its base up to the current top, within the stack.
    for (SQInteger i = b; i < _stacksize && i < std::max(_top, b); i++) _stack[i].Null();
    _calls.pop_back();
  }
  for (SQInteger i = savedtop; i < _top && i < _stacksize; i++) _stack[i].Null();
  // Trap and varg lists are cut back only if they grew.
  _traps.resize(std::min(savedtraps, _traps.size()));
  _vargsstack.resize(std::min(savedvargs, _vargsstack.size()));
  _top = savedtop;
  _stackbase = savedbase;
  // Takes back from the shared nesting count only what this VM added since entry.
  _ss->_nativenesting -= _nnativecalls - savednative;
  _nnativecalls = savednative;
  // Cleared so hooks can run again after an exception thrown from inside one.
  _inhook = false;
}

bool SQVM::CallScript(const SQObjectPtr& f, SQInteger nargs, SQInteger stackbase, SQObjectPtr& out) {
  // Leaves the step that must ask the clock, and every other kind of frame, to Call.
  if (NativeNestingFull() || _ss->_steps.countdown <= 1) return Call(f, nargs, stackbase, out, false);
  size_t savedcalls = _calls.size(), savedtraps = _traps.size(), savedvargs = _vargsstack.size();
  SQInteger savedtop = _top, savedbase = _stackbase, savednative = _nnativecalls;
  SQCallInfo* ci = PushPlainFrame(_closure(f), nargs, stackbase);
  if (!ci) return Call(f, nargs, stackbase, out, false);
  // Spends one step directly, without going through Step.
  --_ss->_steps.countdown;
  ci->root = true;
  EnterNative();
  bool ok;
  try {
    // Execute starts from savedcalls, which is the index of the frame just pushed.
    ok = Execute((SQInteger)savedcalls, out, false);
  } catch (...) {
    Unwind(savedcalls, savedtraps, savedvargs, savedtop, savedbase, savednative);
    throw;
  }
  LeaveNative();
  _top = savedtop;
  return ok;
}

bool SQVM::Resume(SQObjectPtr& out, bool raiseerror) {
  if (NativeNestingFull()) {  // still suspended: a later wakeup may go on
    Raise("stack overflow");
    return false;
  }
  _suspended = false;
  // Execution restarts from frame 0, the bottom of this VM's call list; the state returns to IDLE
  // unless the script suspends again.
  _state = RUNNING;
  EnterNative();
  bool ok = Execute(0, out, raiseerror);
  LeaveNative();
  if (!_suspended) _state = IDLE;
  return ok;
}

bool SQVM::Yield(SQGenerator* g, SQInteger target, const SQObjectPtr& val) {
  // The frame is copied by value because LeaveFrame pops it below.
  SQCallInfo ci = _calls.back();
  SQFunctionProto* p = ci.closure->Proto();
  SQInteger idx = (SQInteger)_calls.size() - 1;
  g->_stack.resize((size_t)p->_stacksize);
  // The frame's slots move into the generator, and its vargs are copied.
  for (SQInteger i = 0; i < p->_stacksize; i++) g->_stack[(size_t)i] = std::move(_stack[ci.base + i]);
  g->_vargs.clear();
  for (SQInteger i = 0; i < ci.nvargs; i++) g->_vargs.push_back(_vargsstack[(size_t)(ci.vargsbase + i)]);
  g->_traps.clear();
  size_t first = _traps.size();
  while (first > 0 && _traps[first - 1].ciindex >= idx) first--;
  for (size_t i = first; i < _traps.size(); i++) {
    SQExceptionTrap t = _traps[i];
    t.ciindex = 0;
    // Traps are stored relative to the frame base. A trap at 310 in a frame based at 300 is kept
    // as 10, and resuming at base 500 puts it back at 510.
    t.stackbase -= ci.base;
    t.target -= ci.base;
    g->_traps.push_back(t);
  }
  _traps.resize(first);
  // The ip is saved as an offset, since the frame's pointer does not outlive the frame.
  g->_ipoffset = (SQInteger)(ci.ip - p->_code.data());
  g->_state = SQGenerator::eSuspended;
  // The yielded value is copied before LeaveFrame, because it may live in a slot that LeaveFrame
  // nulls.
  SQObjectPtr v = val;
  LeaveFrame();
  _stack[target] = std::move(v);
  (void)target;
  return true;
}

bool SQVM::ResumeGenerator(SQGenerator* g, SQInteger target) {
  if (g->_state == SQGenerator::eDead) {
    Raise("resuming dead generator");
    return false;
  }
  if (g->_state == SQGenerator::eRunning) {
    Raise("resuming active generator");
    return false;
  }
  SQClosure* c = _closure(g->_func);
  SQFunctionProto* p = c->Proto();
  if (CallsFull()) {
    Raise("stack overflow");
    return false;
  }
  // The frame starts one past the top, so the slot at the old top can hold the generator; 18 spare
  // slots cover that slot and headroom.
  SQInteger base = _top + 1;
  EnsureStack(p->_stacksize + 18);
  _stack[base - 1] = SQObjectPtr(g);  // keeps the generator alive while it runs
  for (SQInteger i = 0; i < p->_stacksize; i++) _stack[base + i] = std::move(g->_stack[(size_t)i]);
  SQCallInfo ci;
  ci.closure = c;
  ci.literals = p->_literals.data();
  // Resumes at the offset saved by Yield.
  ci.ip = p->_code.data() + g->_ipoffset;
  ci.base = base;
  ci.target = target;
  ci.generator = g;
  ci.special = true;
  ci.stacktop = base + p->_stacksize;
  ci.vargsbase = (SQInteger)_vargsstack.size();
  ci.nvargs = (SQInteger)g->_vargs.size();
  // Stored vargs are copied onto the shared vargs stack at this frame's vargsbase.
  for (auto& v : g->_vargs) _vargsstack.push_back(v);
  _calls.push_back(ci);
  SQInteger idx = (SQInteger)_calls.size() - 1;
  // Traps saved by Yield are rebased onto this frame's index and base.
  for (auto t : g->_traps) {
    t.ciindex = idx;
    t.stackbase += base;
    t.target += base;
    _traps.push_back(t);
  }
  g->_traps.clear();
  g->_state = SQGenerator::eRunning;
  // The top moves to the end of the rebuilt frame.
  _top = base + p->_stacksize;
  return true;
}
