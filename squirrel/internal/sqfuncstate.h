// sqfuncstate.h - the compiler's function state and code emitter: slots, locals, literals, instructions.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "sqfuncproto.h"
#include "sqlexer.h"
#include "sqstate.h"
#include "sqvm.h"

const int kNoSlot = 0xFFFF;
const int kMaxSlots = 60000;

struct ExpDesc {
  enum Kind { VOID, LOCAL, TEMP, CONST, FIELD, VARGV } k = VOID;
  int slot = 0;  // LOCAL/TEMP: the slot; FIELD: object slot; VARGV: index slot
  int key = 0;   // FIELD: key operand
  bool keyK = false;
  bool root = false;  // FIELD: a bare identifier, looked up in this then the root table
  int kidx = 0;       // CONST: literal index
  bool iscall = false;  // TEMP holding the result of the call just emitted
  bool iscmp = false;   // TEMP holding the result of the comparison just emitted
  bool paren = false;   // LOCAL in parentheses: a value, not an lvalue
  bool outer = false;   // LOCAL holding a free variable: '=' and '<-' cannot store to it
  bool named = false;   // CONST from a 'const' or 'enum' declaration
  bool parent = false;  // TEMP read through '.parent': storing to it is an error of its own
};

struct LocalVar {
  SQObjectPtr name;
  int slot;
  int infoidx;
};

struct LoopInfo {
  std::vector<int> breaks, continues;
  int ntraps;
  int nlocals;
  bool acceptscontinue;
};

struct FuncState {
  FuncState* parent = nullptr;
  SQObjectPtr protoobj;
  SQFunctionProto* p = nullptr;
  std::vector<LocalVar> locals;
  int freereg = 0;
  int ntraps = 0;
  std::vector<LoopInfo*> loops;
  std::map<std::pair<uint32_t, uint64_t>, int> litmap;
  SQInteger lastline = -1;
  SQInteger lasthookline = -1;
  SQInteger stmtline = 1;  // line of the statement being compiled: its code reports it
};

// The parser (sqcompiler.cpp) builds on this: it asks for slots and literals
// and emits instructions into the function being compiled.
class SQFuncEmitter {
 protected:
  SQFuncEmitter(SQVM* vm, SQLEXREADFUNC rg, SQUserPointer up, const char* src, bool debug)
      : _ss(vm->_ss), _lex(rg, up), _debug(debug) {
    _source = SQObjectPtr(_ss->Str(src));
  }

  [[noreturn]] void Error(const std::string& m) { _lex.Error(m); }

  // ---- function state ----
  void OpenFunction(FuncState& fs, const SQObjectPtr& name) {
    fs.parent = _fs;
    fs.p = sq_new<SQFunctionProto>(_ss->_alloc, _ss);
    fs.protoobj = SQObjectPtr(fs.p);
    fs.p->_name = name;
    fs.p->_sourcename = _source;
    fs.stmtline = _lex._currentline;
    _fs = &fs;
  }
  void CloseFunction() {
    FuncState& fs = *_fs;
    for (auto& l : fs.locals)
      if (l.infoidx >= 0) fs.p->_localvars[l.infoidx].end = Pc();
    if (fs.p->_stacksize < 1) fs.p->_stacksize = 1;
    _fs = fs.parent;
  }
  int Pc() const { return (int)_fs->p->_code.size(); }
  int Nlocals() const { return (int)_fs->locals.size(); }
  int DeclareLocal(SQString* name) {
    FuncState& fs = *_fs;
    int slot = Nlocals();
    if (slot >= kMaxSlots) Error("too many locals");
    SQLocalVarInfo info;
    info.name = SQObjectPtr(name);
    info.pos = slot;
    info.start = Pc();
    info.end = -1;
    fs.p->_localvars.push_back(info);
    fs.locals.push_back({SQObjectPtr(name), slot, (int)fs.p->_localvars.size() - 1});
    if (fs.freereg < slot + 1) fs.freereg = slot + 1;
    Grow(fs.freereg);
    return slot;
  }
  void CloseLocals(int n) {
    FuncState& fs = *_fs;
    while ((int)fs.locals.size() > n) {
      if (fs.locals.back().infoidx >= 0) fs.p->_localvars[fs.locals.back().infoidx].end = Pc();
      fs.locals.pop_back();
    }
    fs.freereg = n;
  }
  int FindLocal(const SQObject& name) {
    for (int i = (int)_fs->locals.size() - 1; i >= 0; i--)
      if (_rawref(_fs->locals[i].name) == _rawref(name)) return _fs->locals[i].slot;
    return -1;
  }
  void Grow(int n) {
    if (n > kMaxSlots) Error("expression too complex");
    if (_fs->p->_stacksize < n) _fs->p->_stacksize = n;
  }
  int AllocReg() {
    int r = _fs->freereg++;
    Grow(_fs->freereg);
    return r;
  }
  void FreeReg(int r) {
    if (r >= Nlocals() && r == _fs->freereg - 1) _fs->freereg--;
  }

  // ---- literals ----
  int Literal(const SQObject& o) {
    uint64_t bits = 0;
    if (o._type == OT_INTEGER || o._type == OT_FLOAT || o._type == OT_BOOL)
      bits = (uint32_t)o._unVal.nInteger;
    else
      bits = (uint64_t)(uintptr_t)o._unVal.pRefCounted;
    auto key = std::make_pair((uint32_t)o._type, bits);
    auto it = _fs->litmap.find(key);
    if (it != _fs->litmap.end()) return it->second;
    int idx = (int)_fs->p->_literals.size();
    if (idx >= 0xFFFF) Error("too many literals");
    _fs->p->_literals.push_back(SQObjectPtr(o));
    _fs->litmap[key] = idx;
    return idx;
  }
  int StrLiteral(const std::string& s) { return Literal(SQObjectPtr(_ss->Str(s.data(), (SQInteger)s.size()))); }

  // ---- emission ----
  int Emit(uint8_t op, int a = 0, int b = 0, int c = 0, uint8_t f = 0) {
    FuncState& fs = *_fs;
    if (fs.lastline != fs.stmtline) {
      fs.p->_lineinfos.push_back({Pc(), fs.stmtline});
      fs.lastline = fs.stmtline;
    }
    SQInstruction i;
    i.op = op;
    i.f = f;
    i.a = (uint16_t)a;
    i.b = (uint16_t)b;
    i.c = (uint16_t)c;
    fs.p->_code.push_back(i);
    return Pc() - 1;
  }
  int EmitJump(uint8_t op, int a = 0) {
    int pc = Emit(op, a);
    return pc;
  }
  void PatchTo(int pc, int target) { _fs->p->_code[pc].setsbc(target - (pc + 1)); }
  void PatchHere(int pc) { PatchTo(pc, Pc()); }
  void EmitJumpBack(int target) {
    int pc = Emit(OP_JMP);
    PatchTo(pc, target);
  }
  void EmitReturnNull() { Emit(OP_RETURN, 0, 0); }
  void EmitLineHook() {
    if (!_debug) return;
    if (_fs->lasthookline == _lex._currentline) return;
    _fs->lasthookline = _lex._currentline;
    Emit(OP_LINE, 0, (int)(_lex._currentline & 0xFFFF), (int)((uint32_t)_lex._currentline >> 16));
  }
  // The end of a function body (its closing brace, or the end of the main
  // chunk) is a line of its own for the debug hook, even on the line the last
  // statement reported.
  void EmitEndLineHook(SQInteger line) {
    if (!_debug) return;
    _fs->lasthookline = line;
    Emit(OP_LINE, 0, (int)(line & 0xFFFF), (int)((uint32_t)line >> 16));
  }

  // ---- expression descriptors ----
  ExpDesc Const(const SQObject& o) {
    ExpDesc e;
    e.k = ExpDesc::CONST;
    e.kidx = Literal(o);
    return e;
  }
  void FreeExp(const ExpDesc& e) {
    switch (e.k) {
      case ExpDesc::TEMP: FreeReg(e.slot); break;
      case ExpDesc::FIELD:
        if (!e.keyK && e.key > e.slot) {
          FreeReg(e.key);
          FreeReg(e.slot);
        } else {
          FreeReg(e.slot);
          if (!e.keyK) FreeReg(e.key);
        }
        break;
      case ExpDesc::VARGV: FreeReg(e.slot); break;
      default: break;
    }
  }
  // Emits the load of e into slot r.
  void LoadInto(const ExpDesc& e, int r) {
    switch (e.k) {
      case ExpDesc::LOCAL:
      case ExpDesc::TEMP:
        if (e.slot != r) Emit(OP_MOVE, r, e.slot);
        break;
      case ExpDesc::CONST: {
        const SQObjectPtr& k = _fs->p->_literals[e.kidx];
        if (k._type == OT_INTEGER && _integer(k) >= -32768 && _integer(k) <= 32767) {
          int pc = Emit(OP_LOADINT, r);
          _fs->p->_code[pc].setsbc(_integer(k));
        } else if (k._type == OT_NULL) {
          Emit(OP_LOADNULLS, r, 1);
        } else if (k._type == OT_BOOL) {
          Emit(OP_LOADBOOL, r, _integer(k));
        } else {
          Emit(OP_LOADK, r, e.kidx);
        }
        break;
      }
      case ExpDesc::FIELD:
        Emit(OP_GET, r, e.slot, e.key, (uint8_t)((e.keyK ? IF_KC : 0) | (e.root ? IF_ROOT : 0)));
        break;
      case ExpDesc::VARGV: Emit(OP_GETVARGV, r, e.slot); break;
      case ExpDesc::VOID: Emit(OP_LOADNULLS, r, 1); break;
    }
  }
  // Value into a fresh temp at the top.
  int ToNextReg(ExpDesc& e) {
    FreeExp(e);
    int r = AllocReg();
    LoadInto(e, r);
    e.k = ExpDesc::TEMP;
    e.slot = r;
    return r;
  }
  // Value into some slot (locals stay in place).
  int ToAnyReg(ExpDesc& e) {
    if (e.k == ExpDesc::LOCAL || e.k == ExpDesc::TEMP) return e.slot;
    return ToNextReg(e);
  }
  void ToReg(ExpDesc& e, int r) {
    FreeExp(e);
    LoadInto(e, r);
  }
  // An operand that may be a literal: returns the operand and sets isK.
  int ToRK(ExpDesc& e, bool& isK) {
    if (e.k == ExpDesc::CONST) {
      isK = true;
      return e.kidx;
    }
    isK = false;
    return ToAnyReg(e);
  }
  // "x++" as a statement: the copy of the old value is not needed.
  void DropUnusedOldValue(const ExpDesc& e) {
    auto& code = _fs->p->_code;
    if (e.k != ExpDesc::TEMP || code.size() < 2) return;
    SQInstruction mv = code[code.size() - 2], add = code.back();
    if (mv.op == OP_MOVE && mv.a == e.slot && (add.op == OP_ADD || add.op == OP_SUB) && add.a == mv.b &&
        add.b == mv.b && (add.f & IF_KC)) {
      code[code.size() - 2] = add;
      code.pop_back();
    }
  }
  // A pending field or vararg read is performed now, so operands parsed later
  // stack their temps above it.
  void Discharge(ExpDesc& e) {
    if (e.k == ExpDesc::FIELD || e.k == ExpDesc::VARGV) ToNextReg(e);
  }
  // Frees operand temps (higher first), then allocates the result slot.
  int FreeTwoAlloc(const ExpDesc& a, const ExpDesc& b) {
    int sa = (a.k == ExpDesc::TEMP) ? a.slot : -1;
    int sb = (b.k == ExpDesc::TEMP) ? b.slot : -1;
    if (sa > sb) {
      if (sa >= 0) FreeReg(sa);
      if (sb >= 0) FreeReg(sb);
    } else {
      if (sb >= 0) FreeReg(sb);
      if (sa >= 0) FreeReg(sa);
    }
    return AllocReg();
  }
  ExpDesc Temp(int r) {
    ExpDesc e;
    e.k = ExpDesc::TEMP;
    e.slot = r;
    return e;
  }
  ExpDesc Local(int r) {
    ExpDesc e;
    e.k = ExpDesc::LOCAL;
    e.slot = r;
    return e;
  }

  SQSharedState* _ss;
  SQLexer _lex;
  bool _debug;
  SQObjectPtr _source;
  FuncState* _fs = nullptr;
};
