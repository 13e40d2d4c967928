// sqfuncproto.h - compiled functions, script closures, native closures and generators.
#pragma once

#include "sqobject.h"
#include "sqopcodes.h"
#include "sqstate.h"

// Debug record of one local variable. It is live for pcs in [start, end): start 3 and end 7 covers
// pcs 3 to 6. DeclareLocal sets end to -1, and CloseLocals or CloseFunction later sets it to the
// pc reached.
struct SQLocalVarInfo {
  SQObjectPtr name;
  SQInteger pos;    // slot
  SQInteger start;  // first pc where live
  SQInteger end;    // pc after the last one
};

// Emit appends an entry only when the statement line changes, so each entry covers the pcs from
// its own pc up to the next entry's pc.
struct SQLineInfo {
  SQInteger pc;
  SQInteger line;
};

// A compiled function: immutable after compilation or loading.
struct SQFunctionProto : SQRefCounted {
  // The shared state whose allocator backs every vector below and receives the object's memory in
  // Release.
  SQSharedState* _ss;
  SQVec<SQInstruction> _code;
  SQObjectPtrVec _literals;
  SQObjectPtrVec _functions;  // nested prototypes
  SQVec<SQLocalVarInfo> _localvars;
  SQVec<SQLineInfo> _lineinfos;
  SQObjectPtrVec _outernames;  // names of free variables
  SQObjectPtr _name;
  SQObjectPtr _sourcename;
  // A function declared with two parameters has 3 here.
  SQInteger _nparams = 0;  // including this
  SQInteger _ndefaults = 0;
  SQInteger _stacksize = 0;
  bool _varparams = false;
  bool _generator = false;

  // Every vector draws from the shared state's allocator, so compiled code counts against the VM's
  // memory bound.
  explicit SQFunctionProto(SQSharedState* ss)
      : _ss(ss),
        _code(&ss->_alloc),
        _literals(&ss->_alloc),
        _functions(&ss->_alloc),
        _localvars(&ss->_alloc),
        _lineinfos(&ss->_alloc),
        _outernames(&ss->_alloc) {}
  // Runs once the reference count reaches zero. It destroys the object and frees its memory
  // through the allocator it came from.
  void Release() override { sq_delete(_ss->_alloc, this); }
  SQInteger GetLine(SQInteger pc) const;
};

// A callable instance of a prototype. It is collectable because its outer values, defaults and
// environment can lead back to itself.
struct SQClosure : SQCollectable {
  SQObjectPtr _function;  // SQFunctionProto
  SQObjectPtrVec _outervalues;
  SQObjectPtrVec _defaultparams;
  SQObjectPtr _env;  // weak reference to a bound environment, or null
  SQClosure(SQSharedState* ss, SQFunctionProto* f)
      : SQCollectable(ss), _function(f), _outervalues(&ss->_alloc), _defaultparams(&ss->_alloc) {}
  void Release() override { sq_delete(_ss->_alloc, this); }
  SQFunctionProto* Proto() const { return _funcproto(_function); }
  void Traverse(void (*f)(SQObject&, void*), void* ud) override {
    for (auto& v : _outervalues) f(v, ud);
    for (auto& v : _defaultparams) f(v, ud);
    f(_env, ud);
  }
  // sq_freevec gives the vectors' blocks back rather than only emptying them. _function is kept,
  // so Proto() still works after a cycle is broken.
  void Clear() override {
    sq_freevec(_outervalues);
    sq_freevec(_defaultparams);
    _env.Null();
  }
  // The copy shares the prototype. Copying the vectors adds a reference to each value, so both
  // closures hold the same heap objects.
  SQClosure* Clone() const {
    SQClosure* c = sq_new<SQClosure>(_ss->_alloc, _ss, Proto());
    c->_outervalues = _outervalues;
    c->_defaultparams = _defaultparams;
    c->_env = _env;
    return c;
  }
};

// Wraps a host C function. Clone copies the parameter checks along with the captured values.
struct SQNativeClosure : SQCollectable {
  SQFUNCTION _function;
  SQObjectPtrVec _outervalues;
  SQVec<SQInteger> _typecheck;
  SQInteger _nparamscheck = 0;
  SQObjectPtr _name;
  SQObjectPtr _env;
  SQNativeClosure(SQSharedState* ss, SQFUNCTION f)
      : SQCollectable(ss), _function(f), _outervalues(&ss->_alloc), _typecheck(&ss->_alloc) {}
  void Release() override { sq_delete(_ss->_alloc, this); }
  void Traverse(void (*f)(SQObject&, void*), void* ud) override {
    for (auto& v : _outervalues) f(v, ud);
    f(_env, ud);
  }
  void Clear() override {
    sq_freevec(_outervalues);
    _env.Null();
  }
  SQNativeClosure* Clone() const {
    SQNativeClosure* c = sq_new<SQNativeClosure>(_ss->_alloc, _ss, _function);
    c->_outervalues = _outervalues;
    c->_typecheck = _typecheck;
    c->_nparamscheck = _nparamscheck;
    c->_name = _name;
    c->_env = _env;
    return c;
  }
};

// Saved by a try block. An exception thrown beneath it restores the stack to stackbase and call
// depth ciindex, stores the exception in slot target, and continues at ip.
struct SQExceptionTrap {
  SQInteger stackbase;  // base of the frame that pushed it
  SQInteger ciindex;    // call depth of that frame
  const SQInstruction* ip;
  SQInteger target;  // slot receiving the exception
};

// A suspended function frame.
struct SQGenerator : SQCollectable {
  enum State { eRunning, eSuspended, eDead };
  SQObjectPtr _func;
  SQObjectPtrVec _stack;  // this, params, locals
  SQObjectPtrVec _vargs;
  // Stored relative to the frame, so the traps stay valid when the frame is resumed at a different
  // stack position.
  SQVec<SQExceptionTrap> _traps;  // ciindex/stackbase relative to the frame
  SQInteger _ipoffset = 0;
  State _state = eSuspended;
  SQGenerator(SQSharedState* ss, SQClosure* c)
      : SQCollectable(ss), _func(c), _stack(&ss->_alloc), _vargs(&ss->_alloc), _traps(&ss->_alloc) {}
  void Release() override { sq_delete(_ss->_alloc, this); }
  void Traverse(void (*f)(SQObject&, void*), void* ud) override {
    f(_func, ud);
    for (auto& v : _stack) f(v, ud);
    for (auto& v : _vargs) f(v, ud);
  }
  // Clearing also marks the generator dead, so it cannot be resumed afterwards.
  void Clear() override {
    sq_freevec(_stack);
    sq_freevec(_vargs);
    _func.Null();
    _state = eDead;
  }
};
