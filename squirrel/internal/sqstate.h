// sqstate.h - state shared by a VM and all its threads.
#pragma once

#include <string>

#include "sqclass.h"
#include "sqobject.h"
#include "sqstring.h"
#include "sqtable.h"

struct SQVM;

struct SQSharedState {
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
  std::string _scratchpad;
  SQVM* _rootvm = nullptr;

  SQSharedState();
  ~SQSharedState();
  void Init();
  SQString* Str(const char* s, SQInteger len = -1) { return SQString::Create(this, s, len); }
  // Collects unreachable cycles; returns the number of objects freed.
  SQInteger CollectGarbage();
  // Breaks every remaining object (at close).
  void ReleaseAll();
};

SQObjectPtr sq_make_string(SQSharedState* ss, const char* s, SQInteger len = -1);
