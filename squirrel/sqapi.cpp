// sqapi.cpp - the public C API over the VM internals.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "sqclass.h"
#include "sqcompiler.h"
#include "sqfuncproto.h"
#include "squirrel.h"
#include "sqvm.h"

void sq_registerbaselib(HSQUIRRELVM v);
void sq_initdelegates(SQSharedState* ss, HSQUIRRELVM v);

// Returns a reference into the VM stack, so writes through it change that slot in place; every
// index-taking API call below resolves its index through here.
static SQObjectPtr& Stk(HSQUIRRELVM v, SQInteger idx) { return v->StackAt(idx); }

// Raises the message on the VM and hands back SQ_ERROR, so an API function can fail with a single
// `return Err(...)`.
static SQRESULT Err(HSQUIRRELVM v, const char* msg) {
  v->Raise(msg);
  return SQ_ERROR;
}

// Installed as the print function by sq_openwithalloc; the VM handle is ignored and the format
// arguments go straight to stdout.
static void DefaultPrint(HSQUIRRELVM, const SQChar* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::vfprintf(stdout, fmt, ap);
  va_end(ap);
}

HSQUIRRELVM sq_open(SQInteger initialstacksize) { return sq_openwithalloc(initialstacksize, sq_default_alloc, nullptr); }

// The shared state is built and initialised before the VM, because the VM is allocated with the
// state's allocator and bound to it. The root VM's count is raised to one so that sq_close can
// release it by dropping it to zero. A stack size of zero or less becomes 1024. The print function
// and default delegates are set before the base library is registered.
HSQUIRRELVM sq_openwithalloc(SQInteger initialstacksize, SQALLOCFUNC f, SQUserPointer ud) {
  const SQAllocator alloc{f, ud};
  SQSharedState* ss = sq_new<SQSharedState>(alloc, alloc);
  ss->Init();
  SQVM* v = sq_new<SQVM>(ss->_alloc, ss);  // counted, as its release is
  v->_uiRef++;
  ss->_rootvm = v;
  v->EnsureStack(initialstacksize > 0 ? initialstacksize : 1024);
  v->_roottable = SQObjectPtr(SQTable::Create(ss, 0));
  ss->_printfunc = DefaultPrint;
  sq_initdelegates(ss, v);
  sq_registerbaselib(v);
  return v;
}

// `ud` may be null, in which case only the allocation function is returned.
SQALLOCFUNC sq_getallocator(HSQUIRRELVM v, SQUserPointer* ud) {
  if (ud) *ud = v->_ss->_alloc.ud;
  return v->_ss->_alloc.func;
}

// The usage figure is read before the limit changes, because sq_getmemoryused derives it from
// MemoryBound, which depends on the limit. A request above kUnbounded is stored as 0. `left` is
// then rebuilt from the new bound; for example, 300 used under a bound of 1000 gives 700. If usage
// is already over the bound, `left` goes negative and sq_chargememory refuses every charge until
// memory is released.
void sq_setmemorylimit(HSQUIRRELVM v, size_t bytes) {
  SQSharedState* ss = v->_ss;
  const int64_t used = (int64_t)sq_getmemoryused(v);
  ss->_memorylimit = bytes > (size_t)SQAllocator::kUnbounded ? 0 : bytes;
  ss->_alloc.left = ss->MemoryBound() - used;
}

size_t sq_getmemorylimit(HSQUIRRELVM v) { return v->_ss->_memorylimit; }

const SQAllocator* sq_vmallocator(HSQUIRRELVM v) { return &v->_ss->_alloc; }

// Usage is the bound minus what is left; for example, a bound of 1000 with 700 left reports 300.
size_t sq_getmemoryused(HSQUIRRELVM v) { return (size_t)(v->_ss->MemoryBound() - v->_ss->_alloc.left); }

// A charge larger than kUnbounded, or larger than what is left, returns false and changes nothing.
// Otherwise it is deducted; for example, 100 left and a charge of 40 leaves 60, while a charge of
// 200 is refused.
SQBool sq_chargememory(HSQUIRRELVM v, size_t bytes) {
  SQAllocator& a = v->_ss->_alloc;
  if (bytes > (size_t)SQAllocator::kUnbounded || a.left < (int64_t)bytes) return SQFalse;
  a.left -= (int64_t)bytes;
  return SQTrue;
}

// Adds the bytes back with no check, so it must only be given amounts that were charged earlier.
void sq_releasememory(HSQUIRRELVM v, size_t bytes) { v->_ss->_alloc.left += (int64_t)bytes; }

// The new VM shares the friend's shared state. It takes copies of the friend's root table, error
// handler and debug hook as they are at this moment, so later reassignments on the friend do not
// reach it. It is pushed onto the friend's stack, which holds the reference that keeps it alive;
// unlike the root VM, its count is not raised here.
HSQUIRRELVM sq_newthread(HSQUIRRELVM friendvm, SQInteger initialstacksize) {
  SQVM* v = sq_new<SQVM>(friendvm->_ss->_alloc, friendvm->_ss);
  v->EnsureStack(initialstacksize > 0 ? initialstacksize : 1024);
  v->_roottable = friendvm->_roottable;
  v->_errorhandler = friendvm->_errorhandler;
  v->_debughook = friendvm->_debughook;
  friendvm->Push(SQObjectPtr(v));
  return v;
}

// Works through the shared state's root VM whichever VM is passed. The root is cleared and every
// shared table and delegate reference is nulled before collection, so the collector can reclaim
// what they held. Only after ReleaseAll are the root VM and the metamethod map dropped.
void sq_close(HSQUIRRELVM v) {
  SQSharedState* ss = v->_ss;
  SQVM* root = ss->_rootvm;
  root->Clear();
  ss->_registry.Null();
  ss->_consts.Null();
  ss->_table_default_delegate.Null();
  ss->_array_default_delegate.Null();
  ss->_string_default_delegate.Null();
  ss->_number_default_delegate.Null();
  ss->_closure_default_delegate.Null();
  ss->_generator_default_delegate.Null();
  ss->_thread_default_delegate.Null();
  ss->_class_default_delegate.Null();
  ss->_instance_default_delegate.Null();
  ss->_weakref_default_delegate.Null();
  ss->CollectGarbage();
  ss->ReleaseAll();
  if (--root->_uiRef == 0) sq_releaseref(root);
  if (--ss->_metamethodsmap->_uiRef == 0) sq_releaseref(ss->_metamethodsmap);
  for (auto& m : ss->_metamethodnames) m.Null();
  ss->_constructoridx.Null();
  ss->_outofmemory.Null();
  ss->GiveReserve();
  // The shared state is freed only when no garbage-chain objects and no interned strings remain.
  if (!ss->_gcchain && ss->_strings._count == 0) {
    // The allocator is copied out first, because sq_delete needs it while the state that holds it
    // is being freed.
    const SQAllocator alloc = ss->_alloc;
    sq_delete(alloc, ss);
  }
}

// The top value is always popped. Only a closure, a native closure or null is stored; any other
// type is discarded and the old handler stays.
void sq_seterrorhandler(HSQUIRRELVM v) {
  SQObjectPtr& o = v->Top();
  if (o._type == OT_CLOSURE || o._type == OT_NATIVECLOSURE || o._type == OT_NULL) v->_errorhandler = o;
  v->Pop();
}

// Same rule as the error handler: the top is always popped, and only a closure, a native closure
// or null replaces the hook.
void sq_setdebughook(HSQUIRRELVM v) {
  SQObjectPtr& o = v->Top();
  if (o._type == OT_CLOSURE || o._type == OT_NATIVECLOSURE || o._type == OT_NULL) v->_debughook = o;
  v->Pop();
}

void sq_setforeignptr(HSQUIRRELVM v, SQUserPointer p) { v->_foreignptr = p; }
SQUserPointer sq_getforeignptr(HSQUIRRELVM v) { return v->_foreignptr; }
void sq_setprintfunc(HSQUIRRELVM v, SQPRINTFUNCTION f) { v->_ss->_printfunc = f; }
SQPRINTFUNCTION sq_getprintfunc(HSQUIRRELVM v) { return v->_ss->_printfunc; }

// Only records whether a value sits above the stack base, to serve as the resume value. It then
// returns the flag that a native function hands back to request suspension.
SQRESULT sq_suspendvm(HSQUIRRELVM v) {
  v->_suspendretval = v->_top > v->_stackbase;
  return SQ_SUSPEND_FLAG;
}

// Requires both the SUSPENDED state and the suspended flag. With `wakeupret`, the popped top
// becomes the value stored into the suspend target slot; otherwise null is stored there. A
// negative target stores nothing.
SQRESULT sq_wakeupvm(HSQUIRRELVM v, SQBool wakeupret, SQBool retval, SQBool raiseerror) {
  if (v->_state != SQVM::SUSPENDED || !v->_suspended) return Err(v, "cannot resume a vm that is not running any code");
  SQObjectPtr val;
  if (wakeupret) {
    val = v->Top();
    v->Pop();
  }
  if (v->_suspendtarget >= 0) v->_stack[v->_suspendtarget] = val;
  SQObjectPtr out;
  if (!v->Resume(out, raiseerror != 0)) return SQ_ERROR;
  if (retval) v->Push(out);
  return SQ_OK;
}

// The suspended flag is checked first; otherwise the VM is idle exactly when it has no call
// frames.
SQInteger sq_getvmstate(HSQUIRRELVM v) {
  if (v->_suspended) return SQ_VMSTATE_SUSPENDED;
  return v->_calls.empty() ? SQ_VMSTATE_IDLE : SQ_VMSTATE_RUNNING;
}

// ---- compiler ----

SQRESULT sq_compile(HSQUIRRELVM v, SQLEXREADFUNC read, SQUserPointer p, const SQChar* sourcename, SQBool raiseerror) {
  SQCompileResult r;
  // A null source name becomes "unnamedbuffer" both here and for the error handler. Debug info
  // follows the shared state's setting.
  if (!sq_compilesource(v, read, p, sourcename ? sourcename : "unnamedbuffer", v->_ss->_debuginfo, r)) {
    if (raiseerror && v->_ss->_compilererrorhandler)
      v->_ss->_compilererrorhandler(v, r.error.c_str(), sourcename ? sourcename : "unnamedbuffer", r.line, r.column);
    // The error is raised whether or not `raiseerror` is set; that flag only controls the compiler
    // error callback.
    v->Raise(r.error);
    return SQ_ERROR;
  }
  // On success, the compiled prototype is wrapped in a new script closure and left on the stack.
  SQClosure* c = sq_new<SQClosure>(v->_ss->_alloc, v->_ss, _funcproto(r.func));
  v->Push(SQObjectPtr(c));
  return SQ_OK;
}

// A read cursor over a caller-owned buffer. The buffer must stay valid until the compile returns,
// which happens before sq_compilebuffer returns.
struct BufState {
  const SQChar* s;
  SQInteger size;
  SQInteger pos;
};

// Returns 0 at the end of the buffer. Bytes are widened through unsigned char, so values of 0x80
// and above come out positive; a zero byte inside the buffer reads the same as the end.
static SQInteger BufRead(SQUserPointer p) {
  BufState* b = static_cast<BufState*>(p);
  if (b->pos >= b->size) return 0;
  return (unsigned char)b->s[b->pos++];
}

// Reads exactly `size` bytes, positions 0 to size-1, with no terminator needed.
SQRESULT sq_compilebuffer(HSQUIRRELVM v, const SQChar* s, SQInteger size, const SQChar* sourcename,
                          SQBool raiseerror) {
  BufState b{s, size, 0};
  return sq_compile(v, BufRead, &b, sourcename, raiseerror);
}

void sq_enabledebuginfo(HSQUIRRELVM v, SQBool enable) { v->_ss->_debuginfo = enable != 0; }
void sq_notifyallexceptions(HSQUIRRELVM v, SQBool enable) { v->_ss->_notifyallexceptions = enable != 0; }
void sq_setcompilererrorhandler(HSQUIRRELVM v, SQCOMPILERERROR f) { v->_ss->_compilererrorhandler = f; }

// ---- stack ----

void sq_push(HSQUIRRELVM v, SQInteger idx) { v->Push(SQObjectPtr(Stk(v, idx))); }
void sq_pop(HSQUIRRELVM v, SQInteger n) { v->Pop(n); }
void sq_poptop(HSQUIRRELVM v) { v->Pop(); }
// A positive index counts from the stack base (1 is the first slot), and a negative one counts
// from the top. For example, with top 10 and index -2, slot 8 is removed and slot 9 moves down.
// The vacated top slot is nulled so it drops its reference.
void sq_remove(HSQUIRRELVM v, SQInteger idx) {
  SQInteger abs = idx >= 0 ? v->_stackbase + idx - 1 : v->_top + idx;
  for (SQInteger i = abs; i < v->_top - 1; i++) v->_stack[i] = std::move(v->_stack[i + 1]);
  v->_top--;
  v->_stack[v->_top].Null();
}
SQInteger sq_gettop(HSQUIRRELVM v) { return v->_top - v->_stackbase; }
// Shrinking pops values and growing pushes nulls; for example, going from 3 to 5 pushes two nulls.
void sq_settop(HSQUIRRELVM v, SQInteger newtop) {
  SQInteger top = sq_gettop(v);
  if (top > newtop) v->Pop(top - newtop);
  else
    while (top++ < newtop) sq_pushnull(v);
}
// The limit test uses the current top plus `nsize`, while EnsureStack is given `nsize` alone.
SQRESULT sq_reservestack(HSQUIRRELVM v, SQInteger nsize) {
  if (v->_top + nsize > SQ_MAX_STACK) return Err(v, "stack overflow");
  v->EnsureStack(nsize);
  return SQ_OK;
}
// Compares copies of the top two values without popping them. If ObjCmp fails, its result is
// ignored and 0 is returned.
SQInteger sq_cmp(HSQUIRRELVM v) {
  SQInteger r = 0;
  SQObjectPtr a = Stk(v, -2), b = Stk(v, -1);
  v->ObjCmp(a, b, r);
  return r;
}
// Pushes a copy of src's slot onto dest; src's stack is left unchanged.
void sq_move(HSQUIRRELVM dest, HSQUIRRELVM src, SQInteger idx) { dest->Push(SQObjectPtr(Stk(src, idx))); }

// ---- creation ----

SQUserPointer sq_newuserdata(HSQUIRRELVM v, SQUnsignedInteger size) {
  // The returned pointer addresses the userdata's own block of `size` bytes, which lives as long
  // as the userdata object pushed here.
  SQUserData* u = sq_new<SQUserData>(v->_ss->_alloc, v->_ss, (SQInteger)size);
  v->Push(SQObjectPtr(u));
  return u->_data;
}
void sq_newtable(HSQUIRRELVM v) { v->Push(SQObjectPtr(SQTable::Create(v->_ss, 0))); }
// A negative size gives an empty array.
void sq_newarray(HSQUIRRELVM v, SQInteger size) { v->Push(SQObjectPtr(SQArray::Create(v->_ss, size < 0 ? 0 : size))); }

// The top `nfreevars` values become the closure's free variables, deepest first. For example, with
// 2 free variables, slot -2 becomes outer 0 and slot -1 becomes outer 1. They are then popped, and
// `o` keeps the closure alive across the pop.
void sq_newclosure(HSQUIRRELVM v, SQFUNCTION func, SQUnsignedInteger nfreevars) {
  SQNativeClosure* nc = sq_new<SQNativeClosure>(v->_ss->_alloc, v->_ss, func);
  SQObjectPtr o(nc);
  for (SQUnsignedInteger i = 0; i < nfreevars; i++) nc->_outervalues.push_back(Stk(v, -(SQInteger)nfreevars + (SQInteger)i));
  v->Pop((SQInteger)nfreevars);
  v->Push(o);
}

// Each parameter gets one bitmask of accepted types. A letter ORs in its type bits, '|' keeps the
// same mask open for the next letter, a space is skipped, and an unknown character fails. For
// example, "n|s" yields one entry of integer, float and string, while "ts" yields two entries.
static bool CompileTypeMask(std::vector<SQInteger>& res, const SQChar* typemask) {
  SQInteger mask = 0;
  size_t i = 0, len = std::strlen(typemask);
  while (i < len) {
    switch (typemask[i]) {
      case 'o': mask |= _RT_NULL; break;
      case 'i': mask |= _RT_INTEGER; break;
      case 'f': mask |= _RT_FLOAT; break;
      case 'n': mask |= (_RT_FLOAT | _RT_INTEGER); break;
      case 's': mask |= _RT_STRING; break;
      case 't': mask |= _RT_TABLE; break;
      case 'a': mask |= _RT_ARRAY; break;
      case 'u': mask |= _RT_USERDATA; break;
      case 'c': mask |= (_RT_CLOSURE | _RT_NATIVECLOSURE); break;
      case 'b': mask |= _RT_BOOL; break;
      case 'g': mask |= _RT_GENERATOR; break;
      case 'p': mask |= _RT_USERPOINTER; break;
      case 'v': mask |= _RT_THREAD; break;
      case 'x': mask |= _RT_INSTANCE; break;
      case 'y': mask |= _RT_CLASS; break;
      case 'r': mask |= _RT_WEAKREF; break;
      // '.' pushes an any-type entry of -1 straight away, replacing any mask still open from a
      // preceding '|'.
      case '.': mask = -1; res.push_back(mask); i++; mask = 0; continue;
      case ' ': i++; continue;
      default: return false;
    }
    i++;
    // A '|' with nothing after it makes the whole mask invalid.
    if (i < len && typemask[i] == '|') {
      i++;
      if (i == len) return false;
      continue;
    }
    res.push_back(mask);
    mask = 0;
  }
  return true;
}

// The closure must be on top of the stack. The parameter count is stored and old type checks are
// cleared before the mask is parsed, so an invalid mask leaves the new count with no type checks.
SQRESULT sq_setparamscheck(HSQUIRRELVM v, SQInteger nparamscheck, const SQChar* typemask) {
  SQObjectPtr& o = Stk(v, -1);
  if (o._type != OT_NATIVECLOSURE) return Err(v, "native closure expected");
  SQNativeClosure* nc = _nativeclosure(o);
  nc->_nparamscheck = nparamscheck;
  nc->_typecheck.clear();
  if (typemask) {
    std::vector<SQInteger> res;
    if (!CompileTypeMask(res, typemask)) return Err(v, "invalid typemask");
    nc->_typecheck.assign(res.begin(), res.end());
  }
  // SQ_MATCHTYPEMASKSTRING replaces the count with the number of parsed entries; for example, "ts"
  // gives 2.
  if (nparamscheck == SQ_MATCHTYPEMASKSTRING) nc->_nparamscheck = (SQInteger)nc->_typecheck.size();
  return SQ_OK;
}

// The environment is at the top and the target closure at `idx`. The closure is cloned and given a
// weak reference to the environment, leaving the original untouched. The environment is popped and
// the clone is pushed in its place.
SQRESULT sq_bindenv(HSQUIRRELVM v, SQInteger idx) {
  SQObjectPtr& o = Stk(v, idx);
  SQObjectPtr env = Stk(v, -1);
  if (env._type != OT_TABLE && env._type != OT_CLASS && env._type != OT_INSTANCE)
    return Err(v, "invalid environment");
  SQObjectPtr w(sq_getweakref(v->_ss, env._unVal.pRefCounted, env._type));
  SQObjectPtr res;
  if (o._type == OT_CLOSURE) {
    SQClosure* c = _closure(o)->Clone();
    c->_env = w;
    res = SQObjectPtr(c);
  } else if (o._type == OT_NATIVECLOSURE) {
    SQNativeClosure* c = _nativeclosure(o)->Clone();
    c->_env = w;
    res = SQObjectPtr(c);
  } else {
    return Err(v, "the target is not a closure");
  }
  v->Pop();
  v->Push(res);
  return SQ_OK;
}

// A null pointer pushes null instead of a string.
void sq_pushstring(HSQUIRRELVM v, const SQChar* s, SQInteger len) {
  if (!s) {
    v->Push(SQObjectPtr());
    return;
  }
  v->Push(SQObjectPtr(v->_ss->Str(s, len)));
}
// A signalling NaN arrives quiet, as an x87 load makes it.
void sq_pushfloat(HSQUIRRELVM v, SQFloat f) { v->Push(SQObjectPtr(f == f ? f : sq_floatresult(f, f, f))); }
void sq_pushinteger(HSQUIRRELVM v, SQInteger n) { v->Push(SQObjectPtr(n)); }
void sq_pushbool(HSQUIRRELVM v, SQBool b) { v->Push(SQObjectPtr(b != 0)); }
void sq_pushuserpointer(HSQUIRRELVM v, SQUserPointer p) { v->Push(SQObjectPtr(p)); }
void sq_pushnull(HSQUIRRELVM v) { v->Push(SQObjectPtr()); }
SQObjectType sq_gettype(HSQUIRRELVM v, SQInteger idx) { return Stk(v, idx)._type; }

// For a string this is its length, for a table its used slots, for an array its element count and
// for userdata its byte size. Any other type raises and returns SQ_ERROR as the size.
SQInteger sq_getsize(HSQUIRRELVM v, SQInteger idx) {
  SQObjectPtr& o = Stk(v, idx);
  switch (o._type) {
    case OT_STRING: return _string(o)->_len;
    case OT_TABLE: return _table(o)->CountUsed();
    case OT_ARRAY: return _array(o)->Size();
    case OT_USERDATA: return _userdata(o)->_size;
    default: return Err(v, "wrong type");
  }
}

SQRESULT sq_getbase(HSQUIRRELVM v, SQInteger idx) {
  SQObjectPtr& o = Stk(v, idx);
  if (o._type != OT_CLASS) return Err(v, "the object is not a class");
  v->Push(SQObjectPtr(_class(o)->_base));
  return SQ_OK;
}

// Reads the top two values without popping them; wrong types give false rather than an error.
SQBool sq_instanceof(HSQUIRRELVM v) {
  SQObjectPtr& inst = Stk(v, -2);
  SQObjectPtr& cl = Stk(v, -1);
  if (inst._type != OT_INSTANCE || cl._type != OT_CLASS) return SQFalse;
  return _instance(inst)->InstanceOf(_class(cl)) ? SQTrue : SQFalse;
}

// If the VM's conversion fails, the raw text form is interned and pushed instead, so a value is
// always pushed.
void sq_tostring(HSQUIRRELVM v, SQInteger idx) {
  SQObjectPtr o = Stk(v, idx), res;
  if (!v->ToString(o, res)) res = SQObjectPtr(v->_ss->Str(sq_tostringraw(o).c_str()));
  v->Push(res);
}

void sq_tobool(HSQUIRRELVM v, SQInteger idx, SQBool* b) { *b = sq_isfalse(Stk(v, idx)) ? SQFalse : SQTrue; }

// Fails without raising. The returned pointer points into the string object and is only valid
// while that string is alive.
SQRESULT sq_getstring(HSQUIRRELVM v, SQInteger idx, const SQChar** c) {
  SQObjectPtr& o = Stk(v, idx);
  if (o._type != OT_STRING) return SQ_ERROR;
  *c = _string(o)->_val;
  return SQ_OK;
}

// Floats are converted through sq_tointeger, and a bool yields its stored integer. Other types
// fail without raising.
SQRESULT sq_getinteger(HSQUIRRELVM v, SQInteger idx, SQInteger* i) {
  SQObjectPtr& o = Stk(v, idx);
  if (o._type == OT_INTEGER || o._type == OT_FLOAT) {
    *i = sq_tointeger(o);
    return SQ_OK;
  }
  if (o._type == OT_BOOL) {
    *i = _integer(o);
    return SQ_OK;
  }
  return SQ_ERROR;
}

// Accepts integers as well as floats; bools are rejected, unlike in sq_getinteger.
SQRESULT sq_getfloat(HSQUIRRELVM v, SQInteger idx, SQFloat* f) {
  SQObjectPtr& o = Stk(v, idx);
  if (o._type == OT_INTEGER || o._type == OT_FLOAT) {
    *f = sq_tofloat(o);
    return SQ_OK;
  }
  return SQ_ERROR;
}

SQRESULT sq_getbool(HSQUIRRELVM v, SQInteger idx, SQBool* b) {
  SQObjectPtr& o = Stk(v, idx);
  if (o._type != OT_BOOL) return SQ_ERROR;
  *b = _integer(o) ? SQTrue : SQFalse;
  return SQ_OK;
}

// Unlike the plain value getters above, this and the next two getters raise on a type mismatch.
SQRESULT sq_getthread(HSQUIRRELVM v, SQInteger idx, HSQUIRRELVM* thread) {
  SQObjectPtr& o = Stk(v, idx);
  if (o._type != OT_THREAD) return Err(v, "wrong type");
  *thread = _thread(o);
  return SQ_OK;
}

SQRESULT sq_getuserpointer(HSQUIRRELVM v, SQInteger idx, SQUserPointer* p) {
  SQObjectPtr& o = Stk(v, idx);
  if (o._type != OT_USERPOINTER) return Err(v, "wrong type");
  *p = _userpointer(o);
  return SQ_OK;
}

// `typetag` is optional and is only written when non-null.
SQRESULT sq_getuserdata(HSQUIRRELVM v, SQInteger idx, SQUserPointer* p, SQUserPointer* typetag) {
  SQObjectPtr& o = Stk(v, idx);
  if (o._type != OT_USERDATA) return Err(v, "wrong type");
  *p = _userdata(o)->_data;
  if (typetag) *typetag = _userdata(o)->_typetag;
  return SQ_OK;
}

SQRESULT sq_settypetag(HSQUIRRELVM v, SQInteger idx, SQUserPointer typetag) {
  SQObjectPtr& o = Stk(v, idx);
  switch (o._type) {
    case OT_USERDATA: _userdata(o)->_typetag = typetag; return SQ_OK;
    case OT_CLASS: _class(o)->_typetag = typetag; return SQ_OK;
    default: return Err(v, "invalid object type");
  }
}

// An instance reports its class's tag. With no VM at hand, a mismatch only returns SQ_ERROR.
SQRESULT sq_getobjtypetag(HSQOBJECT* o, SQUserPointer* typetag) {
  switch (o->_type) {
    case OT_INSTANCE: *typetag = _instance(*o)->Class()->_typetag; return SQ_OK;
    case OT_USERDATA: *typetag = _userdata(*o)->_typetag; return SQ_OK;
    case OT_CLASS: *typetag = _class(*o)->_typetag; return SQ_OK;
    default: return SQ_ERROR;
  }
}

SQRESULT sq_gettypetag(HSQUIRRELVM v, SQInteger idx, SQUserPointer* typetag) {
  if (SQ_FAILED(sq_getobjtypetag(&Stk(v, idx), typetag))) return Err(v, "invalid object type");
  return SQ_OK;
}

// Types other than userdata, instance and class are silently ignored.
void sq_setreleasehook(HSQUIRRELVM v, SQInteger idx, SQRELEASEHOOK hook) {
  SQObjectPtr& o = Stk(v, idx);
  switch (o._type) {
    case OT_USERDATA: _userdata(o)->_hook = hook; break;
    case OT_INSTANCE: _instance(o)->_hook = hook; break;
    case OT_CLASS: _class(o)->_hook = hook; break;
    default: break;
  }
}

// One buffer shared by every VM on the same state. It grows to at least minsize+1 bytes (for
// example, 101 for 100) and never shrinks.
SQChar* sq_getscratchpad(HSQUIRRELVM v, SQInteger minsize) {
  SQVec<char>& s = v->_ss->_scratchpad;
  if ((SQInteger)s.size() < minsize + 1) s.resize((size_t)minsize + 1);
  return s.data();
}

// Only script closures are accepted; the free-variable count is the number of captured outer
// values.
SQRESULT sq_getclosureinfo(HSQUIRRELVM v, SQInteger idx, SQUnsignedInteger* nparams, SQUnsignedInteger* nfreevars) {
  SQObjectPtr& o = Stk(v, idx);
  if (o._type == OT_CLOSURE) {
    SQFunctionProto* p = _closure(o)->Proto();
    *nparams = (SQUnsignedInteger)p->_nparams;
    *nfreevars = (SQUnsignedInteger)_closure(o)->_outervalues.size();
    return SQ_OK;
  }
  return Err(v, "the object is not a closure");
}

SQRESULT sq_setnativeclosurename(HSQUIRRELVM v, SQInteger idx, const SQChar* name) {
  SQObjectPtr& o = Stk(v, idx);
  if (o._type != OT_NATIVECLOSURE) return Err(v, "the object is not a nativeclosure");
  _nativeclosure(o)->_name = SQObjectPtr(v->_ss->Str(name));
  return SQ_OK;
}

SQRESULT sq_setinstanceup(HSQUIRRELVM v, SQInteger idx, SQUserPointer p) {
  SQObjectPtr& o = Stk(v, idx);
  if (o._type != OT_INSTANCE) return Err(v, "the object is not a class instance");
  _instance(o)->_userpointer = p;
  return SQ_OK;
}

// A null typetag skips the check. Otherwise the class chain is walked from the instance's class
// through its bases, and the call fails if no class in the chain carries the tag.
SQRESULT sq_getinstanceup(HSQUIRRELVM v, SQInteger idx, SQUserPointer* p, SQUserPointer typetag) {
  SQObjectPtr& o = Stk(v, idx);
  if (o._type != OT_INSTANCE) return Err(v, "the object is not a class instance");
  SQInstance* in = _instance(o);
  if (typetag) {
    SQClass* c = in->Class();
    while (c && c->_typetag != typetag) c = c->Base();
    if (!c) return Err(v, "invalid type tag");
  }
  *p = in->_userpointer;
  return SQ_OK;
}

// Refused once the class is locked.
SQRESULT sq_setclassudsize(HSQUIRRELVM v, SQInteger idx, SQInteger udsize) {
  SQObjectPtr& o = Stk(v, idx);
  if (o._type != OT_CLASS) return Err(v, "the object is not a class");
  if (_class(o)->_locked) return Err(v, "the class is locked");
  _class(o)->_udsize = udsize;
  return SQ_OK;
}

// When `hasbase` is set, the base is read from the top but popped only after NewClass succeeds, so
// a failure leaves the stack as it was.
SQRESULT sq_newclass(HSQUIRRELVM v, SQBool hasbase) {
  SQClass* base = nullptr;
  SQObjectPtr b;
  if (hasbase) {
    b = Stk(v, -1);
    if (b._type != OT_CLASS) return Err(v, "invalid base type");
    base = _class(b);
  }
  SQObjectPtr out;
  if (!v->NewClass(base, SQObjectPtr(), out)) return SQ_ERROR;
  if (hasbase) v->Pop();
  v->Push(out);
  return SQ_OK;
}

SQRESULT sq_createinstance(HSQUIRRELVM v, SQInteger idx) {
  SQObjectPtr& o = Stk(v, idx);
  if (o._type != OT_CLASS) return Err(v, "the object is not a class");
  v->Push(SQObjectPtr(_class(o)->CreateInstance()));
  return SQ_OK;
}

// The class is at `idx`, the key at -2 and the value at -1. A null key replaces the class-wide
// attributes; any other key must already name a member. The previous attributes are pushed after
// the pair is popped.
SQRESULT sq_setattributes(HSQUIRRELVM v, SQInteger idx) {
  SQObjectPtr& o = Stk(v, idx);
  if (o._type != OT_CLASS) return Err(v, "the object is not a class");
  SQObjectPtr key = Stk(v, -2), val = Stk(v, -1), old;
  if (key._type == OT_NULL) {
    old = _class(o)->_attributes;
    _class(o)->_attributes = val;
  } else {
    if (!_class(o)->GetAttributes(key, old)) return Err(v, "wrong index");
    _class(o)->SetAttributes(key, val);
  }
  v->Pop(2);
  v->Push(old);
  return SQ_OK;
}

// A null key reads the class-wide attributes. The key is replaced on the stack by the result.
SQRESULT sq_getattributes(HSQUIRRELVM v, SQInteger idx) {
  SQObjectPtr& o = Stk(v, idx);
  if (o._type != OT_CLASS) return Err(v, "the object is not a class");
  SQObjectPtr key = Stk(v, -1), res;
  if (key._type == OT_NULL) res = _class(o)->_attributes;
  else if (!_class(o)->GetAttributes(key, res)) return Err(v, "wrong index");
  v->Pop();
  v->Push(res);
  return SQ_OK;
}

SQRESULT sq_getclass(HSQUIRRELVM v, SQInteger idx) {
  SQObjectPtr& o = Stk(v, idx);
  if (o._type != OT_INSTANCE) return Err(v, "the object is not a class instance");
  v->Push(SQObjectPtr(_instance(o)->_classobj));
  return SQ_OK;
}

// Values that are not reference counted are pushed unchanged instead of being wrapped.
void sq_weakref(HSQUIRRELVM v, SQInteger idx) {
  SQObjectPtr o = Stk(v, idx);
  if (ISREFCOUNTED(o._type)) v->Push(SQObjectPtr(sq_getweakref(v->_ss, o._unVal.pRefCounted, o._type)));
  else v->Push(o);
}

// ---- object manipulation ----

void sq_pushroottable(HSQUIRRELVM v) { v->Push(v->_roottable); }
void sq_pushregistrytable(HSQUIRRELVM v) { v->Push(v->_ss->_registry); }
void sq_pushconsttable(HSQUIRRELVM v) { v->Push(v->_ss->_consts); }

// Null is accepted as well as a table.
SQRESULT sq_setroottable(HSQUIRRELVM v) {
  SQObjectPtr o = Stk(v, -1);
  if (o._type != OT_TABLE && o._type != OT_NULL) return Err(v, "ivalid type");
  v->_roottable = o;
  v->Pop();
  return SQ_OK;
}

SQRESULT sq_setconsttable(HSQUIRRELVM v) {
  SQObjectPtr o = Stk(v, -1);
  if (o._type != OT_TABLE) return Err(v, "ivalid type, expected table");
  v->_ss->_consts = o;
  v->Pop();
  return SQ_OK;
}

// Only tables and classes are accepted, and a null key is rejected. The key and value are popped
// only on success; `bstatic` is passed through for class members.
SQRESULT sq_newslot(HSQUIRRELVM v, SQInteger idx, SQBool bstatic) {
  SQObjectPtr self = Stk(v, idx);
  if (self._type != OT_TABLE && self._type != OT_CLASS) return Err(v, "invalid type");
  SQObjectPtr key = Stk(v, -2), val = Stk(v, -1);
  if (key._type == OT_NULL) return Err(v, "null is not a valid key");
  if (!v->NewSlot(self, key, val, bstatic != 0)) return SQ_ERROR;
  v->Pop(2);
  return SQ_OK;
}

SQRESULT sq_createslot(HSQUIRRELVM v, SQInteger idx) { return sq_newslot(v, idx, SQFalse); }

// Only tables are accepted. The key is popped, and the removed value is pushed when `pushval` is
// set.
SQRESULT sq_deleteslot(HSQUIRRELVM v, SQInteger idx, SQBool pushval) {
  SQObjectPtr self = Stk(v, idx), key = Stk(v, -1), res;
  if (self._type != OT_TABLE) return Err(v, "table expected");
  if (!v->DeleteSlot(self, key, res)) return SQ_ERROR;
  v->Pop();
  if (pushval) v->Push(res);
  return SQ_OK;
}

// Goes through the VM's Set; on failure the key and value stay on the stack.
SQRESULT sq_set(HSQUIRRELVM v, SQInteger idx) {
  SQObjectPtr self = Stk(v, idx), key = Stk(v, -2), val = Stk(v, -1);
  if (!v->Set(self, key, val, false)) return SQ_ERROR;
  v->Pop(2);
  return SQ_OK;
}

// The key and value are popped on every path, including errors. A table or class gets a new slot,
// an instance may only change existing keys, and an array goes through the VM's Set.
SQRESULT sq_rawset(HSQUIRRELVM v, SQInteger idx) {
  SQObjectPtr self = Stk(v, idx), key = Stk(v, -2), val = Stk(v, -1);
  if (key._type == OT_NULL) {
    v->Pop(2);
    return Err(v, "null key");
  }
  switch (self._type) {
    case OT_TABLE: _table(self)->NewSlot(key, val); break;
    case OT_CLASS: _class(self)->NewSlot(v->_ss, key, val, false); break;
    case OT_INSTANCE:
      if (!_instance(self)->Set(key, val)) {
        v->Pop(2);
        return Err(v, "the index doesn't exist");
      }
      break;
    case OT_ARRAY:
      if (!v->Set(self, key, val, false)) {
        v->Pop(2);
        return SQ_ERROR;
      }
      break;
    default: v->Pop(2); return Err(v, "rawset works only on array/table/calsse and instance");
  }
  v->Pop(2);
  return SQ_OK;
}

// The key is popped on failure too, and every failure reports the same message.
SQRESULT sq_get(HSQUIRRELVM v, SQInteger idx) {
  SQObjectPtr self = Stk(v, idx), key = Stk(v, -1), res;
  if (!v->Get(self, key, res, false, false)) {
    v->Pop();
    // Whatever failed, the caller is told this (the reference's text).
    v->Raise("the index doesn't exist");
    return SQ_ERROR;
  }
  v->Pop();
  v->Push(res);
  return SQ_OK;
}

// Numeric array keys are truncated to integers and must fall in 0..size-1; for example, 2.0 on a
// 3-element array reads index 2, while 3 fails. The key is popped on every path. A weak reference
// is dereferenced before the value is pushed.
SQRESULT sq_rawget(HSQUIRRELVM v, SQInteger idx) {
  SQObjectPtr self = Stk(v, idx), key = Stk(v, -1), res;
  bool ok = false;
  switch (self._type) {
    case OT_TABLE: ok = _table(self)->Get(key, res); break;
    case OT_CLASS: ok = _class(self)->Get(key, res); break;
    case OT_INSTANCE: ok = _instance(self)->Get(key, res); break;
    case OT_ARRAY:
      if (key._type == OT_INTEGER || key._type == OT_FLOAT) {
        SQInteger i = sq_tointeger(key);
        ok = i >= 0 && i < _array(self)->Size();
        if (ok) res = _array(self)->_values[(size_t)i];
      }
      break;
    default: v->Pop(); return Err(v, "rawget works only on array/table/instance and class");
  }
  v->Pop();
  if (!ok) return Err(v, "the index doesn't exist");
  v->Push(sq_deref_weak(res));
  return SQ_OK;
}

// A missing key leaves `res` null, so null is pushed when `pushval` is set.
SQRESULT sq_rawdeleteslot(HSQUIRRELVM v, SQInteger idx, SQBool pushval) {
  SQObjectPtr self = Stk(v, idx), key = Stk(v, -1), res;
  if (self._type != OT_TABLE) return Err(v, "table expected");
  _table(self)->Get(key, res);
  _table(self)->Remove(key);
  v->Pop();
  if (pushval) v->Push(res);
  return SQ_OK;
}

SQRESULT sq_arrayappend(HSQUIRRELVM v, SQInteger idx) {
  SQObjectPtr& a = Stk(v, idx);
  if (a._type != OT_ARRAY) return Err(v, "the object is not an array");
  _array(a)->_values.push_back(Stk(v, -1));
  v->Pop();
  return SQ_OK;
}

// The last element is copied before pop_back so it survives its removal from the array.
SQRESULT sq_arraypop(HSQUIRRELVM v, SQInteger idx, SQBool pushval) {
  SQObjectPtr a = Stk(v, idx);
  if (a._type != OT_ARRAY) return Err(v, "the object is not an array");
  auto& vals = _array(a)->_values;
  if (vals.empty()) return Err(v, "empty array");
  SQObjectPtr last = vals.back();
  vals.pop_back();
  if (pushval) v->Push(last);
  return SQ_OK;
}

// New slots are default-constructed, which is null.
SQRESULT sq_arrayresize(HSQUIRRELVM v, SQInteger idx, SQInteger newsize) {
  SQObjectPtr& a = Stk(v, idx);
  if (a._type != OT_ARRAY) return Err(v, "the object is not an array");
  if (newsize < 0) return Err(v, "negative size");
  _array(a)->_values.resize((size_t)newsize);
  return SQ_OK;
}

SQRESULT sq_arrayreverse(HSQUIRRELVM v, SQInteger idx) {
  SQObjectPtr& a = Stk(v, idx);
  if (a._type != OT_ARRAY) return Err(v, "the object is not an array");
  auto& vals = _array(a)->_values;
  // Swaps from both ends inward; for example, size 4 swaps (0,3) and (1,2), while size 0 or 1
  // swaps nothing.
  for (size_t i = 0, j = vals.size(); i + 1 < j; i++, j--) std::swap(vals[i], vals[j - 1]);
  return SQ_OK;
}

// The delegate is at the top and is popped on success. Null clears the delegate; only tables and
// userdata can carry one.
SQRESULT sq_setdelegate(HSQUIRRELVM v, SQInteger idx) {
  SQObjectPtr self = Stk(v, idx), mt = Stk(v, -1);
  if (mt._type != OT_TABLE && mt._type != OT_NULL) return Err(v, "invalid delegate type");
  switch (self._type) {
    case OT_TABLE: _table(self)->_delegate = mt; break;
    case OT_USERDATA: _userdata(self)->_delegate = mt; break;
    default: return Err(v, "wrong type");
  }
  v->Pop();
  return SQ_OK;
}

SQRESULT sq_getdelegate(HSQUIRRELVM v, SQInteger idx) {
  SQObjectPtr self = Stk(v, idx);
  switch (self._type) {
    case OT_TABLE: v->Push(_table(self)->_delegate); return SQ_OK;
    case OT_USERDATA: v->Push(_userdata(self)->_delegate); return SQ_OK;
    default: return Err(v, "wrong type");
  }
}

SQRESULT sq_clone(HSQUIRRELVM v, SQInteger idx) {
  SQObjectPtr self = Stk(v, idx), res;
  if (!v->Clone(self, res)) return SQ_ERROR;
  v->Push(res);
  return SQ_OK;
}

// The index must be below the closure's free-variable count. The value at the top replaces that
// free variable and is popped.
SQRESULT sq_setfreevariable(HSQUIRRELVM v, SQInteger idx, SQUnsignedInteger nval) {
  SQObjectPtr self = Stk(v, idx);
  SQObjectPtrVec* outers = nullptr;
  if (self._type == OT_CLOSURE) outers = &_closure(self)->_outervalues;
  else if (self._type == OT_NATIVECLOSURE) outers = &_nativeclosure(self)->_outervalues;
  if (!outers || nval >= outers->size()) return Err(v, "invalid free var index");
  (*outers)[nval] = Stk(v, -1);
  v->Pop();
  return SQ_OK;
}

// The value is pushed only when the index is valid. Script closures return the name from their
// prototype; native closures have no names and return "@NATIVE".
const SQChar* sq_getfreevariable(HSQUIRRELVM v, SQInteger idx, SQUnsignedInteger nval) {
  SQObjectPtr self = Stk(v, idx);
  if (self._type == OT_CLOSURE) {
    SQClosure* c = _closure(self);
    if (nval >= c->_outervalues.size()) return nullptr;
    v->Push(c->_outervalues[nval]);
    return _string(c->Proto()->_outernames[nval])->_val;
  }
  if (self._type == OT_NATIVECLOSURE) {
    SQNativeClosure* c = _nativeclosure(self);
    if (nval >= c->_outervalues.size()) return nullptr;
    v->Push(c->_outervalues[nval]);
    return "@NATIVE";
  }
  return nullptr;
}

// The iterator sits at the top and is overwritten with the advanced iterator, then the key and
// value are pushed. The end of iteration also returns SQ_ERROR and pushes nothing. A caller
// therefore pushes null, loops while this succeeds, pops the pair each time, and finally pops the
// iterator.
SQRESULT sq_next(HSQUIRRELVM v, SQInteger idx) {
  SQObjectPtr o = Stk(v, idx), iter = Stk(v, -1), key, val;
  bool done = false;
  if (!v->FOREACH(o, iter, key, val, done)) return SQ_ERROR;
  if (done) return SQ_ERROR;
  v->Top() = iter;
  v->Push(key);
  v->Push(val);
  return SQ_OK;
}

SQRESULT sq_getweakrefval(HSQUIRRELVM v, SQInteger idx) {
  SQObjectPtr& o = Stk(v, idx);
  if (o._type != OT_WEAKREF) return Err(v, "the object must be a weakref");
  v->Push(SQObjectPtr(_weakref(o)->_obj));
  return SQ_OK;
}

SQRESULT sq_clear(HSQUIRRELVM v, SQInteger idx) {
  SQObjectPtr o = Stk(v, idx);
  switch (o._type) {
    case OT_TABLE: _table(o)->ClearAll(); return SQ_OK;
    case OT_ARRAY: _array(o)->_values.clear(); return SQ_OK;
    default: return Err(v, "clear only works on table and array");
  }
}

// ---- calls ----

SQRESULT sq_call(HSQUIRRELVM v, SQInteger params, SQBool retval, SQBool raiseerror) {
  // The function sits below its `params` arguments, and `base` is the first argument's slot; for
  // example, with top 10 and two arguments, the function is at slot 7 and base is 8.
  SQObjectPtr f = Stk(v, -(params + 1)), res;
  SQInteger base = v->_top - params;
  // Given back by a call that ran out of memory, once its report is made.
  v->_ss->TakeReserve();
  bool ok = v->Call(f, params, base, res, raiseerror != 0);
  // A suspended call returns without popping the arguments or trimming the stack.
  if (v->_suspended) {
    // the callee suspended this VM: its frames stay on the stack
    if (retval) v->Push(res);
    return SQ_OK;
  }
  // On a normal return the arguments are popped but the function stays, then the stack is trimmed.
  v->Pop(params);
  v->Trim();
  if (!ok) return SQ_ERROR;
  if (retval) v->Push(res);
  return SQ_OK;
}

SQRESULT sq_resume(HSQUIRRELVM v, SQBool retval, SQBool raiseerror) {
  // Only the type is checked: a generator still gets the not-supported error.
  SQObjectPtr g = Stk(v, -1);
  if (g._type != OT_GENERATOR) return Err(v, "only generators can be resumed");
  // A generator resumed from C runs through a tiny frame that resumes it.
  return Err(v, "resuming generators from the API is not supported");
}

// Level 0 is the innermost frame, and native frames yield null. The pc is the instruction just
// executed. Locals live at that pc are counted from the last declared to the first, and the
// `idx`-th one is pushed and its name returned.
const SQChar* sq_getlocal(HSQUIRRELVM v, SQUnsignedInteger level, SQUnsignedInteger idx) {
  SQInteger lvl = (SQInteger)v->_calls.size() - 1 - (SQInteger)level;
  if (lvl < 0) return nullptr;
  SQCallInfo& ci = v->_calls[(size_t)lvl];
  if (!ci.closure) return nullptr;
  SQFunctionProto* p = ci.closure->Proto();
  SQInteger pc = (SQInteger)(ci.ip - p->_code.data()) - 1;
  SQUnsignedInteger n = 0;
  for (SQInteger i = (SQInteger)p->_localvars.size() - 1; i >= 0; i--) {
    const SQLocalVarInfo& lv = p->_localvars[(size_t)i];
    if (lv.start <= pc && (lv.end < 0 || pc < lv.end)) {
      if (n == idx) {
        v->Push(v->_stack[ci.base + lv.pos]);
        return _string(lv.name)->_val;
      }
      n++;
    }
  }
  return nullptr;
}

// Only sets the last error, without raising, and returns SQ_ERROR for a native function to pass
// back.
SQRESULT sq_throwerror(HSQUIRRELVM v, const SQChar* err) {
  v->_lasterror = SQObjectPtr(v->_ss->Str(err));
  return SQ_ERROR;
}

void sq_reseterror(HSQUIRRELVM v) { v->_lasterror.Null(); }

SQRESULT sq_getlasterror(HSQUIRRELVM v) {
  v->Push(v->_lasterror);
  return SQ_OK;
}

// ---- raw objects ----

SQRESULT sq_getstackobj(HSQUIRRELVM v, SQInteger idx, HSQOBJECT* po) {
  *po = Stk(v, idx);
  return SQ_OK;
}

void sq_pushobject(HSQUIRRELVM v, HSQOBJECT obj) { v->Push(SQObjectPtr(obj)); }

void sq_addref(HSQUIRRELVM v, HSQOBJECT* po) { sq_addref_raw(*po); }

// Whether this is the last reference is read before the decrement, because the decrement may free
// the object.
SQBool sq_release(HSQUIRRELVM v, HSQOBJECT* po) {
  if (!ISREFCOUNTED(po->_type)) return SQTrue;
  bool last = po->_unVal.pRefCounted->_uiRef == 1;
  sq_decref_raw(*po);
  return last ? SQTrue : SQFalse;
}

// Overwrites the handle without releasing anything it held.
void sq_resetobject(HSQOBJECT* po) {
  po->_type = OT_NULL;
  po->_unVal.pRefCounted = nullptr;
}

const SQChar* sq_objtostring(HSQOBJECT* o) { return o->_type == OT_STRING ? _string(*o)->_val : nullptr; }
SQBool sq_objtobool(HSQOBJECT* o) { return sq_isfalse(*o) ? SQFalse : SQTrue; }
// Non-numeric values give 0 here and in sq_objtofloat.
SQInteger sq_objtointeger(HSQOBJECT* o) {
  return (o->_type == OT_INTEGER || o->_type == OT_FLOAT) ? sq_tointeger(*o) : 0;
}
SQFloat sq_objtofloat(HSQOBJECT* o) { return (o->_type == OT_INTEGER || o->_type == OT_FLOAT) ? sq_tofloat(*o) : 0; }

SQInteger sq_collectgarbage(HSQUIRRELVM v) { return v->_ss->CollectGarbage(); }

// ---- debug ----

SQRESULT sq_stackinfos(HSQUIRRELVM v, SQInteger level, SQStackInfos* si) {
  // Compared before subtracting: a script passes any integer here.
  if (level < 0 || (size_t)level >= v->_calls.size()) return SQ_ERROR;
  // Level 0 is the innermost frame. The function name, source and line keep their defaults for
  // native frames, and the pc is clamped to 0 before the line lookup.
  SQCallInfo& ci = v->_calls[v->_calls.size() - 1 - (size_t)level];
  si->funcname = "unknown";
  si->source = "NATIVE";
  si->line = -1;
  if (ci.closure) {
    SQFunctionProto* p = ci.closure->Proto();
    if (p->_name._type == OT_STRING) si->funcname = _string(p->_name)->_val;
    if (p->_sourcename._type == OT_STRING) si->source = _string(p->_sourcename)->_val;
    SQInteger pc = (SQInteger)(ci.ip - p->_code.data()) - 1;
    si->line = p->GetLine(pc < 0 ? 0 : pc);
  } else if (ci.native) {
    if (ci.native->_name._type == OT_STRING) si->funcname = _string(ci.native->_name)->_val;
  }
  return SQ_OK;
}

// Like the two setters below, this settles the clock before changing it and arms it afterwards. A
// budget of zero or less removes the limit.
void sq_setstepbudget(HSQUIRRELVM v, SQInteger n) {
  SQStepClock& c = v->_ss->_steps;
  c.Settle();
  c.limited = n > 0;
  c.left = n > 0 ? n : 0;
  c.Arm();
}

// An interval of zero or less becomes 1. The countdown restarts from the full interval, and any
// pending interrupted state is cleared.
void sq_setinterrupthook(HSQUIRRELVM v, SQINTERRUPTHOOK hook, SQInteger interval) {
  SQStepClock& c = v->_ss->_steps;
  c.Settle();
  c.hook = hook;
  c.interval = interval > 0 ? interval : 1;
  c.untilhook = c.interval;
  c.interrupted = false;
  c.Arm();
}

void sq_interruptnow(HSQUIRRELVM v) {
  SQStepClock& c = v->_ss->_steps;
  c.Settle();
  // A zero countdown makes the hook due at the clock's next check.
  c.untilhook = 0;
  c.Arm();
}

// A negative maximum is stored as 0.
void sq_setmaxstringlength(HSQUIRRELVM v, SQInteger n) { v->_maxstringlen = n > 0 ? n : 0; }
