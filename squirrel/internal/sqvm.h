// sqvm.h - the virtual machine: one per thread of execution.
#pragma once

#include <string>

#include "sqfuncproto.h"
#include "sqobject.h"
#include "sqstate.h"

#define SQ_SUSPEND_FLAG (-666)
#define SQ_MAX_NATIVE_NESTING 180
#define SQ_MAX_CALLS 200000
// Frames and slots the error handler may take beyond the bounds: the error it
// is told of is often the full stack itself.
#define SQ_HOOK_CALLS 64
#define SQ_HOOK_STACK 4096
#define SQ_MAX_STACK 4000000
#define SQ_MAX_STRING (64 * 1024 * 1024)  // longest string a script can build

struct SQCallInfo {
  const SQInstruction* ip = nullptr;
  const SQObjectPtr* literals = nullptr;
  SQClosure* closure = nullptr;       // script frame
  SQNativeClosure* native = nullptr;  // native frame
  SQInteger base = 0;                 // slot of 'this'
  SQInteger target = 0;               // slot receiving the result
  SQInteger stacktop = 0;             // end of a script frame's slots
  SQInteger vargsbase = 0;
  SQInteger nvargs = 0;
  SQGenerator* generator = nullptr;
  const SQInstruction* foreachexit = nullptr;  // a generator driven by foreach ends here
  bool root = false;  // returning leaves Execute
  bool constructing = false;  // a constructor called by calling its class: returns 'this'
  // Constructing, generator, foreachexit, varargs or a try block (even one
  // closed since): returns take the general path.
  bool special = false;
};

// Call frames in fixed blocks: a frame never moves while it is live, so the
// interpreter's pointer to its frame survives calls that push deeper ones.
class SQFrameStack {
 public:
  explicit SQFrameStack(const SQAllocator* a) : _blocks(a) {}
  ~SQFrameStack() {
    for (SQCallInfo* b : _blocks) _blocks.get_allocator()._a->Free(b, kBlock * sizeof(SQCallInfo));
  }
  SQFrameStack(const SQFrameStack&) = delete;
  SQFrameStack& operator=(const SQFrameStack&) = delete;
  size_t size() const { return _size; }
  bool empty() const { return _size == 0; }
  SQCallInfo& operator[](size_t i) { return _blocks[i >> kShift][i & kMask]; }
  SQCallInfo& back() { return *_last; }
  SQCallInfo& emplace_back() {
    SQCallInfo& c = grow();
    c = SQCallInfo();
    return c;
  }
  // A frame whose every field the caller sets.
  SQCallInfo& grow() {
    if ((_size & kMask) == 0) {
      size_t b = _size >> kShift;
      if (b == _blocks.size()) NewBlock();
      _last = _blocks[b];
    } else {
      _last++;
    }
    _size++;
    return *_last;
  }
  void push_back(const SQCallInfo& c) { emplace_back() = c; }
  // Returns the new last frame (null when none is left).
  SQCallInfo* pop_back() {
    _size--;
    if ((_size & kMask) != 0)
      _last--;
    else
      _last = _size ? &_blocks[(_size - 1) >> kShift][kMask] : nullptr;
    return _last;
  }
  void clear() {
    _size = 0;
    _last = nullptr;
  }
  // Frees all but keep blocks while no frame is live.
  void trim(size_t keep) {
    while (_size == 0 && _blocks.size() > keep) {
      _blocks.get_allocator()._a->Free(_blocks.back(), kBlock * sizeof(SQCallInfo));
      _blocks.pop_back();
    }
  }
  size_t blocks() const { return _blocks.size(); }

 private:
  static constexpr size_t kShift = 7, kBlock = size_t(1) << kShift, kMask = kBlock - 1;
  void NewBlock() {
    if (_blocks.size() == _blocks.capacity()) _blocks.reserve(2 * _blocks.size() + 1);  // push_back cannot throw
    auto* b = static_cast<SQCallInfo*>(_blocks.get_allocator()._a->Alloc(kBlock * sizeof(SQCallInfo)));
    for (size_t i = 0; i < kBlock; i++) new (&b[i]) SQCallInfo();
    _blocks.push_back(b);
  }
  SQVec<SQCallInfo*> _blocks;
  SQCallInfo* _last = nullptr;
  size_t _size = 0;
};

struct SQVM : SQCollectable {
  enum State { IDLE, RUNNING, SUSPENDED };

  explicit SQVM(SQSharedState* ss);
  ~SQVM() override;
  void Release() override;
  void Traverse(void (*f)(SQObject&, void*), void* ud) override;
  void Clear() override;

  // Stack.
  SQObjectPtr* _stack = nullptr;
  SQInteger _stacksize = 0;
  SQInteger _top = 0;
  SQInteger _stackbase = 0;
  void EnsureStack(SQInteger n);  // room for n slots above _top
  // Once no frame is live, gives back the stack and frames a deep recursion
  // grew, so a runaway ended by the memory bound does not keep its memory.
  void Trim();
  void Push(const SQObject& o) {
    if (_top >= _stacksize) GrowFor(o);
    _stack[_top++] = o;
  }
  void GrowFor(const SQObject& o);
  void FreeStack(SQObjectPtr* s, SQInteger n);
  void Pop() { _stack[--_top].Null(); }
  void Pop(SQInteger n) {
    for (SQInteger i = 0; i < n; i++) Pop();
  }
  SQObjectPtr& Top() { return _stack[_top - 1]; }
  SQObjectPtr& StackAt(SQInteger idx) {  // API index
    return idx >= 0 ? _stack[_stackbase + idx - 1] : _stack[_top + idx];
  }
  SQObjectPtr& GetUp(SQInteger n) { return _stack[_top + n]; }

  SQFrameStack _calls;
  SQVec<SQExceptionTrap> _traps;
  SQObjectPtrVec _vargsstack;
  SQObjectPtr _roottable;
  SQObjectPtr _lasterror;
  SQObjectPtr _errorhandler;
  SQObjectPtr _debughook;
  SQObjectPtr _threadfunc;  // body of a script thread before its first call
  SQSharedState* _ss;
  SQUserPointer _foreignptr = nullptr;
  SQInteger _nnativecalls = 0;
  State _state = IDLE;
  bool _suspended = false;
  SQInteger _suspendtarget = -1;
  bool _suspendretval = false;
  bool _inhook = false;
  bool _errorhandled = false;  // the handler already saw the current error at this level
  int64_t _maxstringlen = SQ_MAX_STRING;  // lowered by the fuzz targets to keep runs quick

  // Calls closure with nargs values at stackbase (this first); result into out.
  bool Call(const SQObjectPtr& closure, SQInteger nargs, SQInteger stackbase, SQObjectPtr& out, bool raiseerror);
  // Call for a script closure made from native code with no error handler
  // (a sort's comparator): a plain frame skips Call's general dispatch.
  bool CallScript(const SQObjectPtr& f, SQInteger nargs, SQInteger stackbase, SQObjectPtr& out);
  void Unwind(size_t savedcalls, size_t savedtraps, size_t savedvargs, SQInteger savedtop, SQInteger savedbase,
              SQInteger savednative);
  // Continues a suspended thread.
  bool Resume(SQObjectPtr& out, bool raiseerror);
  // Every VM of a state shares the one C stack, so the nesting limit counts them all.
  bool NativeNestingFull() const { return _ss->_nativenesting >= SQ_MAX_NATIVE_NESTING; }
  bool CallsFull() const { return _calls.size() >= SQ_MAX_CALLS + (_inhook ? SQ_HOOK_CALLS : 0); }
  bool StackFull(SQInteger end) const { return end + 64 > SQ_MAX_STACK + (_inhook ? SQ_HOOK_STACK : 0); }
  void EnterNative() { ++_nnativecalls; ++_ss->_nativenesting; }
  void LeaveNative() { --_nnativecalls; --_ss->_nativenesting; }
  bool Execute(SQInteger entrydepth, SQObjectPtr& out, bool raiseerror);
  // The instruction loop; failed starts it at the error handling of the top frame.
  bool Run(SQInteger entrydepth, SQObjectPtr& out, bool raiseerror, bool failed);
  bool ExecuteExt(SQInstruction i, SQCallInfo*& ci, const SQInstruction*& ip, const SQObjectPtr*& K);
  bool PrepCallSlow(SQObjectPtr o, const SQObjectPtr& key, SQObjectPtr* dest);
  bool CallClass(SQInteger target, SQInteger nargs);

  // Errors.
  void Raise(const std::string& msg);
  // One step (a backward jump or a call); false = error raised.
  bool Step() { return __builtin_expect(--_ss->_steps.countdown > 0, 1) || Tick(); }
  // The step clock ran down: checks the budget and asks the close-request
  // hook. A spent budget or a close request stays in force, so a script that
  // catches the error and goes on still ends.
  bool Tick();
  void RaiseObj(const SQObject& o) { _lasterror = o; }
  void RaiseIdxError(const SQObject& key);
  void RaiseCompareError(const SQObject& a, const SQObject& b);
  void RaiseParamTypeError(SQInteger nparam, SQInteger typemask, SQInteger type);
  void CallErrorHandler(const SQObject& err);

  // Object operations (false = error raised).
  bool Get(const SQObjectPtr& self, const SQObjectPtr& key, SQObjectPtr& dest, bool raw, bool fetchroot);
  bool FallBackGet(const SQObjectPtr& self, const SQObjectPtr& key, SQObjectPtr& dest, bool raw);
  // fetchroot: a missing key set through the current frame's 'this' goes to the root table.
  bool Set(const SQObjectPtr& self, const SQObjectPtr& key, const SQObjectPtr& val, bool compound,
           bool fetchroot = false);
  enum SetResult { kSetDone, kSetMissing, kSetError };
  SetResult TrySet(const SQObjectPtr& self, const SQObjectPtr& key, const SQObjectPtr& val, bool compound);
  bool NewSlot(const SQObjectPtr& self, const SQObjectPtr& key, const SQObjectPtr& val, bool bstatic);
  bool DeleteSlot(const SQObjectPtr& self, const SQObjectPtr& key, SQObjectPtr& res);
  bool Clone(const SQObjectPtr& self, SQObjectPtr& target);
  bool Arith(uint8_t op, SQObjectPtr& dest, const SQObjectPtr& a, const SQObjectPtr& b);
  bool BitOp(uint8_t op, SQObjectPtr& dest, const SQObjectPtr& a, const SQObjectPtr& b);
  bool ObjCmp(const SQObjectPtr& a, const SQObjectPtr& b, SQInteger& res);
  bool Compare(uint8_t op, const SQObjectPtr& a, const SQObjectPtr& b, bool& res);
  bool IsEqual(const SQObjectPtr& a, const SQObjectPtr& b);
  bool ToString(const SQObjectPtr& o, SQObjectPtr& res);
  bool StringCat(const SQObjectPtr& a, const SQObjectPtr& b, SQObjectPtr& dest);
  // a = a + b for a string a that no one else holds, grown where it lies;
  // false (nothing done) when that does not apply.
  bool AppendInPlace(SQObjectPtr& a, const SQObjectPtr& b);
  bool TypeOf(const SQObjectPtr& o, SQObjectPtr& res);
  bool Unm(const SQObjectPtr& o, SQObjectPtr& res);
  bool FOREACH(SQObjectPtr& container, SQObjectPtr& iter, SQObjectPtr& key, SQObjectPtr& val, bool& done);
  bool BadIterator(SQInteger idx);
  bool GetMetaMethod(const SQObjectPtr& self, SQMetaMethod mm, SQObjectPtr& closure);
  bool CallMetaMethod(const SQObjectPtr& closure, const SQObjectPtr& self, SQInteger nargs, const SQObjectPtr* args,
                      SQObjectPtr& out);
  bool CreateClassInstance(SQClass* c, SQObjectPtr& inst, SQObjectPtr& ctor);
  bool NewClass(SQClass* base, const SQObjectPtr& attrs, SQObjectPtr& out);
  bool ClassNewMember(SQClass* c, const SQObjectPtr& key, const SQObjectPtr& val, const SQObjectPtr& attrs,
                      bool bstatic);

  // Frames.
  // Pushes the frame of a plain script function (exact arity; no free
  // variables, bound environment, varargs or generator; no debug hook) when
  // the stack has room. Null leaves the call to StartCall, errors included.
  SQCallInfo* PushPlainFrame(SQClosure* cl, SQInteger nargs, SQInteger stackbase) {
    SQFunctionProto* p = cl->Proto();
    SQInteger end = stackbase + p->_stacksize;
    if (nargs != p->_nparams || p->_generator || p->_varparams || !cl->_outervalues.empty() ||
        cl->_env._type != OT_NULL || _debughook._type != OT_NULL || end + 16 > _stacksize || CallsFull())
      return nullptr;
    SQCallInfo& ci = _calls.grow();
    ci.ip = p->_code.data();
    ci.literals = p->_literals.data();
    ci.closure = cl;
    ci.native = nullptr;
    ci.base = stackbase;
    ci.target = stackbase - 1;
    ci.stacktop = end;
    ci.vargsbase = (SQInteger)_vargsstack.size();
    ci.nvargs = 0;
    ci.generator = nullptr;
    ci.foreachexit = nullptr;
    ci.root = false;
    ci.constructing = false;
    ci.special = false;
    _top = end;
    return &ci;
  }
  bool StartCall(SQClosure* c, SQInteger target, SQInteger nargs, SQInteger stackbase, bool tailcall);
  bool CallNative(SQNativeClosure* nc, SQInteger nargs, SQInteger stackbase, SQObjectPtr& out, bool& suspend);
  void LeaveFrame();
  void CallDebugHook(SQInteger type, SQInteger forcedline = 0);
  bool Yield(SQGenerator* g, SQInteger target, const SQObjectPtr& val);
  bool ResumeGenerator(SQGenerator* g, SQInteger target);
};

SQString* sq_printobj_string(SQVM* v, const SQObject& o);
std::string sq_tostringraw(const SQObject& o);  // no metamethods
std::string sq_printobjval(const SQObject& o);  // an operand as error messages quote it
