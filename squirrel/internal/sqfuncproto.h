// sqfuncproto.h - compiled functions, script closures, native closures and generators.
#pragma once

#include <string>

#include "sqobject.h"
#include "sqopcodes.h"

struct SQLocalVarInfo {
  SQObjectPtr name;
  SQInteger pos;    // slot
  SQInteger start;  // first pc where live
  SQInteger end;    // pc after the last one
};

struct SQLineInfo {
  SQInteger pc;
  SQInteger line;
};

// A compiled function: immutable after compilation or loading.
struct SQFunctionProto : SQRefCounted {
  std::vector<SQInstruction> _code;
  SQObjectPtrVec _literals;
  std::vector<SQObjectPtr> _functions;  // nested prototypes
  std::vector<SQLocalVarInfo> _localvars;
  std::vector<SQLineInfo> _lineinfos;
  SQObjectPtrVec _outernames;  // names of free variables
  SQObjectPtr _name;
  SQObjectPtr _sourcename;
  SQInteger _nparams = 0;  // including this
  SQInteger _ndefaults = 0;
  SQInteger _stacksize = 0;
  bool _varparams = false;
  bool _generator = false;

  SQInteger GetLine(SQInteger pc) const;
};

struct SQClosure : SQCollectable {
  SQObjectPtr _function;  // SQFunctionProto
  SQObjectPtrVec _outervalues;
  SQObjectPtrVec _defaultparams;
  SQObjectPtr _env;  // weak reference to a bound environment, or null
  SQClosure(SQSharedState* ss, SQFunctionProto* f) : SQCollectable(ss), _function(f) {}
  SQFunctionProto* Proto() const { return _funcproto(_function); }
  void Traverse(void (*f)(SQObject&, void*), void* ud) override {
    for (auto& v : _outervalues) f(v, ud);
    for (auto& v : _defaultparams) f(v, ud);
    f(_env, ud);
  }
  void Clear() override {
    SQObjectPtrVec().swap(_outervalues);
    SQObjectPtrVec().swap(_defaultparams);
    _env.Null();
  }
  SQClosure* Clone() const {
    SQClosure* c = new SQClosure(_ss, Proto());
    c->_outervalues = _outervalues;
    c->_defaultparams = _defaultparams;
    c->_env = _env;
    return c;
  }
};

struct SQNativeClosure : SQCollectable {
  SQFUNCTION _function;
  SQObjectPtrVec _outervalues;
  std::vector<SQInteger> _typecheck;
  SQInteger _nparamscheck = 0;
  SQObjectPtr _name;
  SQObjectPtr _env;
  SQNativeClosure(SQSharedState* ss, SQFUNCTION f) : SQCollectable(ss), _function(f) {}
  void Traverse(void (*f)(SQObject&, void*), void* ud) override {
    for (auto& v : _outervalues) f(v, ud);
    f(_env, ud);
  }
  void Clear() override {
    SQObjectPtrVec().swap(_outervalues);
    _env.Null();
  }
  SQNativeClosure* Clone() const {
    SQNativeClosure* c = new SQNativeClosure(_ss, _function);
    c->_outervalues = _outervalues;
    c->_typecheck = _typecheck;
    c->_nparamscheck = _nparamscheck;
    c->_name = _name;
    c->_env = _env;
    return c;
  }
};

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
  std::vector<SQExceptionTrap> _traps;  // ciindex/stackbase relative to the frame
  SQInteger _ipoffset = 0;
  State _state = eSuspended;
  SQGenerator(SQSharedState* ss, SQClosure* c) : SQCollectable(ss), _func(c) {}
  void Traverse(void (*f)(SQObject&, void*), void* ud) override {
    f(_func, ud);
    for (auto& v : _stack) f(v, ud);
    for (auto& v : _vargs) f(v, ud);
  }
  void Clear() override {
    SQObjectPtrVec().swap(_stack);
    SQObjectPtrVec().swap(_vargs);
    _func.Null();
    _state = eDead;
  }
};
