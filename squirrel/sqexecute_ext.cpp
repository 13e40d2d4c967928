// sqexecute_ext.cpp - the less frequent instructions: constructors, loops over containers, traps, generators.
#include "sqclass.h"
#include "sqvm.h"

// R is the current frame's register window: register n is stack slot ci->base + n, read afresh at
// each use, so it follows ci once ci is repointed.
#define R (_stack + ci->base)
// RKB takes operand b from the literal table K when the instruction carries IF_KB, otherwise from
// register b; RKC does the same for c with IF_KC.
#define RKB ((i.f & IF_KB) ? K[i.b] : R[i.b])
#define RKC ((i.f & IF_KC) ? K[i.c] : R[i.c])

// Calls the class in slot target with the arguments above it. The script
// constructor runs as a frame of the interpreter loop (pushed here), so its
// errors are reported and caught where they arise; the frame returns 'this'.
bool SQVM::CallClass(SQInteger target, SQInteger nargs) {
  SQObjectPtr inst, ctor;
  // CreateClassInstance fills both the new instance and the class's constructor, which is null
  // when the class has none; its failure is passed up as false.
  if (!CreateClassInstance(_class(_stack[target]), inst, ctor)) return false;
  if (ctor._type == OT_NULL) {
    // Without a constructor, arguments are ignored.
    _stack[target] = std::move(inst);
    return true;
  }
  // The instance goes into the first argument slot, so the constructor receives it as 'this' with
  // the arguments above it.
  _stack[target + 1] = inst;
  // Only a script closure that is not a generator runs as an interpreter frame; native
  // constructors and generator closures go through Call below and finish before this returns.
  if (ctor._type == OT_CLOSURE && !_closure(ctor)->Proto()->_generator) {
    _stack[target] = std::move(ctor);  // kept alive in the callee's slot
    if (!StartCall(_closure(_stack[target]), target, nargs, target + 1, false)) return false;
    // Both flags go on the frame StartCall just pushed, which is _calls.back() and not ci.
    _calls.back().constructing = true;
    _calls.back().special = true;
    return true;
  }
  SQObjectPtr res;
  // The constructor's own return value in res is dropped; slot target ends up holding the
  // instance.
  if (!Call(ctor, nargs, target + 1, res, false)) return false;
  _stack[target] = std::move(inst);
  return true;
}

bool SQVM::ExecuteExt(SQInstruction i, SQCallInfo*& ci, const SQInstruction*& ip, const SQObjectPtr*& K) {
  // The position is saved into the frame before anything below can raise an error or push a frame.
  ci->ip = ip;
  switch (i.op) {
    case OP_CLOSURE: {
      // The nested prototype at index b gets its captures from consecutive registers starting at
      // c: default parameter values first, then outer values in the order of _outernames. Example:
      // 2 defaults and 1 outer with c = 5 read R[5], R[6] and then R[7].
      SQFunctionProto* f = _funcproto(ci->closure->Proto()->_functions[i.b]);
      SQClosure* c = sq_new<SQClosure>(_ss->_alloc, _ss, f);
      // co owns the closure while the captures are copied into it.
      SQObjectPtr co(c);
      SQInteger s = i.c;
      for (SQInteger n = 0; n < f->_ndefaults; n++) c->_defaultparams.push_back(R[s++]);
      for (size_t n = 0; n < f->_outernames.size(); n++) c->_outervalues.push_back(R[s++]);
      R[i.a] = std::move(co);
      return true;
    }
    case OP_NEWTABLE: R[i.a] = SQObjectPtr(SQTable::Create(_ss, i.b)); return true;
    case OP_NEWARRAY: {
      SQArray* a = SQArray::Create(_ss, 0);
      // b is the element count the compiler expects, so the OP_APPEND instructions that follow do
      // not reallocate.
      a->_values.reserve(i.b);
      R[i.a] = SQObjectPtr(a);
      return true;
    }
    case OP_APPEND:
      if (R[i.a]._type != OT_ARRAY) {  // only a damaged closure stream gets here
        Raise("append to a non-array");
        return false;
      }
      _array(R[i.a])->_values.push_back(RKB);
      return true;
    case OP_NEWCLASS: {
      SQClass* base = nullptr;
      // Here the KB and KC flags do not select literals: they say whether a base class sits in
      // register b and an attribute table in register c.
      if (i.f & IF_KB) {
        if (R[i.b]._type != OT_CLASS) {
          Raise("trying to inherit from a " + std::string(sq_typename(R[i.b])));
          return false;
        }
        base = _class(R[i.b]);
      }
      SQObjectPtr attrs;
      if (i.f & IF_KC) attrs = R[i.c];
      SQObjectPtr out;
      if (!NewClass(base, attrs, out)) return false;
      R[i.a] = out;
      return true;
    }
    case OP_NEWMEMBER: {
      // b is the key (register or literal) and c the value; with IF_ATTRS the attributes sit in
      // the register right after the value, and IF_STATIC makes the member static.
      SQObjectPtr c = R[i.a], k = RKB, v = R[i.c], attrs;
      if (c._type != OT_CLASS) {
        Raise("member added to a non-class");
        return false;
      }
      if (i.f & IF_ATTRS) attrs = R[i.c + 1];
      return ClassNewMember(_class(c), k, v, attrs, (i.f & IF_STATIC) != 0);
    }
    case OP_FOREACH: {
      // Register a holds the container, a+1 the iteration state, b receives the key and c the
      // value; the instruction after OP_FOREACH is the loop's exit jump, skipped while iteration
      // goes on.
      SQObjectPtr& cont = R[i.a];
      if (cont._type == OT_GENERATOR) {
        SQObjectPtr gk = cont;  // the slots written below may hold the only reference
        SQGenerator* g = _generator(gk);
        if (g->_state == SQGenerator::eDead) return true;  // falls into the exit jump
        SQObjectPtr& it = R[i.a + 1];
        // Wraps: a loaded closure may start the count anywhere.
        SQInteger n = it._type == OT_INTEGER ? (SQInteger)((uint32_t)_integer(it) + 1u) : 0;
        it = SQObjectPtr(n);
        R[i.b] = SQObjectPtr(n);
        // The exit jump's address is kept and ip steps past it, so the generator's frame can send
        // control there (foreachexit) when it ends; the resumed value lands in register c.
        const SQInstruction* exitjump = ip;
        ip++;
        ci->ip = ip;
        // ResumeGenerator pushes the generator's frame; ci, ip and K then switch to it so
        // execution continues inside the generator.
        if (!ResumeGenerator(g, ci->base + i.c)) return false;
        _calls.back().foreachexit = exitjump;
        _calls.back().special = true;
        ci = &_calls.back();
        ip = ci->ip;
        K = ci->literals;
        return true;
      }
      // FOREACH works on copies, and ci is fetched again from _calls afterwards, so nothing relies
      // on references taken before the call.
      SQObjectPtr c = cont, iter = R[i.a + 1], key, val;
      bool done;
      if (!FOREACH(c, iter, key, val, done)) {
        // An index whose value cannot be read is still stored (the error's
        // dump of the locals shows it).
        if (key._type != OT_NULL) {
          ci = &_calls.back();
          R[i.a + 1] = iter;
          R[i.b] = key;
        }
        return false;
      }
      // When done, ip still points at the exit jump, which leaves the loop.
      if (done) return true;
      ci = &_calls.back();
      R[i.a + 1] = iter;
      R[i.b] = key;
      R[i.c] = val;
      // Skips the exit jump so the loop body runs.
      ip++;
      return true;
    }
    case OP_TYPEOF: {
      SQObjectPtr o = R[i.b], res;
      if (!TypeOf(o, res)) return false;
      R[i.a] = res;
      return true;
    }
    case OP_INSTANCEOF: {
      const SQObjectPtr& o = R[i.b];
      const SQObjectPtr& c = R[i.c];
      // Only an instance against a class; the message names the class side first.
      if (c._type != OT_CLASS || o._type != OT_INSTANCE) {
        Raise(std::string("cannot apply instanceof between a ") + sq_typename(c) + " and a " + sq_typename(o));
        return false;
      }
      bool r = _instance(o)->InstanceOf(_class(c));
      R[i.a] = SQObjectPtr(r);
      return true;
    }
    case OP_IN: {
      SQObjectPtr k = RKB, o = R[i.c], tmp;
      bool found = false;
      switch (o._type) {
        case OT_TABLE: {
          SQTable* t = _table(o);
          // A table key is searched along the chain of table delegates; a delegate of any other
          // type ends the search.
          while (t && !found) {
            found = t->FindNode(k) != nullptr;
            t = t->_delegate._type == OT_TABLE ? _table(t->_delegate) : nullptr;
          }
          break;
        }
        case OT_ARRAY:
          // A numeric key is converted to an integer and compared as unsigned 32-bit, so a
          // negative index wraps to a large value and is never found: -1 becomes 0xFFFFFFFF.
          found = (k._type == OT_INTEGER || k._type == OT_FLOAT) &&
                  (uint32_t)sq_tointeger(k) < (uint32_t)_array(o)->Size();
          break;
        case OT_STRING:
          found = (k._type == OT_INTEGER || k._type == OT_FLOAT) &&
                  (uint32_t)sq_tointeger(k) < (uint32_t)_string(o)->_len;
          break;
        // Instances answer from their class's member table, not from their own values.
        case OT_INSTANCE: found = _instance(o)->Class()->FindMember(k) != nullptr; break;
        case OT_CLASS: found = _class(o)->FindMember(k) != nullptr; break;
        default: {
          SQObjectPtr d;
          found = Get(o, k, d, true, false);
          // Any error Get left behind is cleared, so 'in' itself never raises.
          _lasterror.Null();
          break;
        }
      }
      R[i.a] = SQObjectPtr(found);
      return true;
    }
    case OP_CLONE: {
      SQObjectPtr o = R[i.b], res;
      if (!Clone(o, res)) return false;
      R[i.a] = res;
      return true;
    }
    // The thrown value becomes the pending error; returning false sends it down the error path,
    // which may land in a trap.
    case OP_THROW: _lasterror = R[i.a]; return false;
    case OP_PUSHTRAP: {
      // A trap records its frame (index in _calls and stack base), the handler address (ip plus
      // the signed offset sbc) and the register that receives the caught value.
      SQExceptionTrap t;
      t.stackbase = ci->base;
      t.ciindex = (SQInteger)_calls.size() - 1;
      t.ip = ip + i.sbc();
      t.target = ci->base + i.a;
      _traps.push_back(t);
      ci->special = true;  // its return must drop the trap
      return true;
    }
    case OP_POPTRAP: {
      SQInteger idx = (SQInteger)_calls.size() - 1;
      // Pops up to b traps, but only those owned by the current frame. Example: b = 2 with one
      // trap in this frame pops just that one.
      for (int n = 0; n < i.b && !_traps.empty() && _traps.back().ciindex == idx; n++) _traps.pop_back();
      return true;
    }
    case OP_YIELD: {
      SQGenerator* g = ci->generator;
      if (!g) {
        Raise("internal error: yield outside a generator");
        return false;
      }
      SQObjectPtr v;
      // With b zero the yield sends null.
      if (i.b) v = R[i.a];
      SQInteger target = ci->target;
      // The debug hook sees the yield as a return ('r'); afterwards execution continues in
      // whatever frame is then on top of _calls.
      if (_debughook._type != OT_NULL && !_inhook) CallDebugHook('r');
      Yield(g, target, v);
      ci = &_calls.back();
      ip = ci->ip;
      K = ci->literals;
      return true;
    }
    case OP_RESUME: {
      SQObjectPtr& o = R[i.b];
      if (o._type != OT_GENERATOR) {
        Raise(std::string("trying to resume a '") + sq_typename(o) + "',only genenerator can be resumed");
        return false;
      }
      // keep holds the generator because the resumed value may be written over register b when a
      // equals b.
      SQObjectPtr keep = o;
      if (!ResumeGenerator(_generator(keep), ci->base + i.a)) return false;
      ci = &_calls.back();
      ip = ci->ip;
      K = ci->literals;
      return true;
    }
    case OP_VARGC: R[i.a] = SQObjectPtr(ci->nvargs); return true;
    case OP_GETVARGV: {
      // The count is checked before the index's type, as the reference does.
      if (ci->nvargs == 0) {
        Raise("the function doesn't have var args");
        return false;
      }
      const SQObjectPtr& x = R[i.b];
      if (x._type != OT_INTEGER && x._type != OT_FLOAT) {
        Raise("indexing 'vargv' with " + std::string(sq_typename(x)));
        return false;
      }
      SQInteger n = sq_tointeger(x);
      if (n < 0 || n >= ci->nvargs) {
        Raise("vargv index out of range");
        return false;
      }
      // Extra arguments live in _vargsstack from the frame's vargsbase on.
      R[i.a] = _vargsstack[(size_t)(ci->vargsbase + n)];
      return true;
    }
    case OP_DELEGATE: {
      // Register c is the table and b the new delegate; null removes it.
      SQObjectPtr d = R[i.b], t = R[i.c];
      if (t._type != OT_TABLE) {
        Raise("delegating a '" + std::string(sq_typename(t)) + "'");
        return false;
      }
      if (d._type != OT_TABLE && d._type != OT_NULL) {
        Raise("using '" + std::string(sq_typename(d)) + "' as delegate");
        return false;
      }
      // Walks the proposed delegate's chain; meeting t would close a loop. Example: setting B as
      // A's delegate while B's delegate is A stops at A.
      for (SQObjectPtr p = d; p._type == OT_TABLE; p = _table(p)->_delegate)
        if (_table(p) == _table(t)) {
          Raise("delegate cycle detected");
          return false;
        }
      _table(t)->_delegate = d;
      R[i.a] = t;
      return true;
    }
    case OP_GETPARENT: {
      const SQObjectPtr& o = R[i.b];
      SQObjectPtr res;
      // A table's parent is its delegate and a class's its base; either may be null.
      if (o._type == OT_TABLE) res = _table(o)->_delegate;
      else if (o._type == OT_CLASS) res = _class(o)->_base;
      else {
        Raise(std::string("the ") + sq_typename(o) + " type doesn't have a parent slot");
        return false;
      }
      R[i.a] = res;
      return true;
    }
    default: Raise("invalid instruction"); return false;
  }
}
