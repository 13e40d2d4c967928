// sqexecute.cpp - the instruction loop.
#include <cstring>

#include "sqclass.h"
#include "sqvm.h"

#define R (_stack + ci->base)
#define RKB ((i.f & IF_KB) ? K[i.b] : R[i.b])
#define RKC ((i.f & IF_KC) ? K[i.c] : R[i.c])
#define SAVEIP() (ci->ip = ip)
#define LOADFRAME()                  \
  do {                               \
    ci = &_calls.back();             \
    ip = ci->ip;                     \
    K = ci->literals;                \
  } while (0)

static inline void SetInt(SQObjectPtr& d, SQInteger v) {
  if (!ISREFCOUNTED(d._type)) {
    d._type = OT_INTEGER;
    d._unVal.pRefCounted = nullptr;
    d._unVal.nInteger = v;
  } else {
    d = v;
  }
}
static inline void SetFloat(SQObjectPtr& d, SQFloat v) {
  if (!ISREFCOUNTED(d._type)) {
    d._type = OT_FLOAT;
    d._unVal.pRefCounted = nullptr;
    d._unVal.fFloat = v;
  } else {
    d = v;
  }
}
static inline void SetBool(SQObjectPtr& d, bool v) {
  if (!ISREFCOUNTED(d._type)) {
    d._type = OT_BOOL;
    d._unVal.pRefCounted = nullptr;
    d._unVal.nInteger = v ? 1 : 0;
  } else {
    d = SQObjectPtr(v);
  }
}

bool SQVM::Execute(SQInteger entrydepth, SQObjectPtr& out, bool raiseerror) {
  SQCallInfo* ci;
  const SQInstruction* ip;
  const SQObjectPtr* K;
  SQObjectPtr retval;
  LOADFRAME();
  for (;;) {
    const SQInstruction i = *ip++;
    switch (i.op) {
      case OP_LINE:
        if (_debughook._type != OT_NULL && !_inhook) {
          SAVEIP();
          CallDebugHook('l', i.sbc());
          LOADFRAME();
        }
        continue;
      case OP_LOADK: R[i.a] = K[i.b]; continue;
      case OP_LOADINT: SetInt(R[i.a], i.sbc()); continue;
      case OP_LOADNULLS:
        for (int n = 0; n < i.b; n++) R[i.a + n].Null();
        continue;
      case OP_LOADBOOL: SetBool(R[i.a], i.b != 0); continue;
      case OP_LOADROOT: R[i.a] = _roottable; continue;
      case OP_MOVE: R[i.a] = R[i.b]; continue;
      case OP_GETOUTER: R[i.a] = ci->closure->_outervalues[i.b]; continue;
      case OP_GET: {
        const SQObjectPtr& o = R[i.b];
        const SQObjectPtr& k = RKC;
        if (o._type == OT_TABLE && k._type == OT_STRING) {
          SQTable::Node* n = _table(o)->FindString(_string(k));
          if (n && n->val._type != OT_WEAKREF) {
            R[i.a] = n->val;
            continue;
          }
        } else if (o._type == OT_INSTANCE && k._type == OT_STRING) {
          SQInstance* in = _instance(o);
          SQTable::Node* n = in->Class()->_members->FindString(_string(k));
          if (n) {
            SQInteger m = _integer(n->val);
            const SQObjectPtr& v =
                sq_member_isfield(m) ? in->_values[sq_member_idx(m)] : in->Class()->_methods[sq_member_idx(m)].val;
            if (v._type != OT_WEAKREF) {
              R[i.a] = v;
              continue;
            }
          }
        } else if (o._type == OT_ARRAY && k._type == OT_INTEGER) {
          SQArray* a = _array(o);
          SQInteger idx = _integer(k);
          if ((uint32_t)idx < (uint32_t)a->Size() && a->_values[(size_t)idx]._type != OT_WEAKREF) {
            R[i.a] = a->_values[(size_t)idx];
            continue;
          }
        }
        SAVEIP();
        SQObjectPtr oc = o, kc = k, tmp;
        if (!Get(oc, kc, tmp, false, (i.f & IF_ROOT) != 0)) goto error;
        R[i.a] = std::move(tmp);
        continue;
      }
      case OP_SET: {
        const SQObjectPtr& o = R[i.a];
        const SQObjectPtr& k = RKB;
        const SQObjectPtr& v = RKC;
        if (o._type == OT_TABLE && k._type == OT_STRING) {
          SQTable::Node* n = _table(o)->FindString(_string(k));
          if (n) {
            n->val = v;
            continue;
          }
        } else if (o._type == OT_INSTANCE && k._type == OT_STRING) {
          SQInstance* in = _instance(o);
          SQTable::Node* n = in->Class()->_members->FindString(_string(k));
          if (n && sq_member_isfield(_integer(n->val))) {
            in->_values[sq_member_idx(_integer(n->val))] = v;
            continue;
          }
        } else if (o._type == OT_ARRAY && k._type == OT_INTEGER) {
          SQArray* a = _array(o);
          SQInteger idx = _integer(k);
          if ((uint32_t)idx < (uint32_t)a->Size()) {
            a->_values[(size_t)idx] = v;
            continue;
          }
        }
        SAVEIP();
        SQObjectPtr oc = o, kc = k, vc = v;
        if (!Set(oc, kc, vc, (i.f & IF_ATTRS) != 0)) goto error;
        continue;
      }
      case OP_NEWSLOT: {
        SAVEIP();
        SQObjectPtr oc = R[i.a], kc = RKB, vc = RKC;
        if (!NewSlot(oc, kc, vc, false)) goto error;
        continue;
      }
      case OP_DELETE: {
        SAVEIP();
        SQObjectPtr oc = R[i.b], kc = RKC, res;
        if (!DeleteSlot(oc, kc, res)) goto error;
        R[i.a] = std::move(res);
        continue;
      }
#define ARITH_OP(OPC, IOP, FOP)                                                   \
  case OPC: {                                                                     \
    const SQObjectPtr& a = RKB;                                                   \
    const SQObjectPtr& b = RKC;                                                   \
    if (a._type == OT_INTEGER && b._type == OT_INTEGER) {                         \
      SetInt(R[i.a], (SQInteger)((uint32_t)_integer(a) IOP(uint32_t) _integer(b))); \
      continue;                                                                   \
    }                                                                             \
    if ((a._type | b._type) == (OT_FLOAT | (a._type & b._type & OT_INTEGER)) ||   \
        (a._type == OT_FLOAT && b._type == OT_FLOAT)) {                           \
      SetFloat(R[i.a], sq_tofloat(a) FOP sq_tofloat(b));                          \
      continue;                                                                   \
    }                                                                             \
    SAVEIP();                                                                     \
    SQObjectPtr ac = a, bc = b, tmp;                                              \
    if (!Arith(OPC, tmp, ac, bc)) goto error;                                     \
    R[i.a] = std::move(tmp);                                                      \
    continue;                                                                     \
  }
      ARITH_OP(OP_ADD, +, +)
      ARITH_OP(OP_SUB, -, -)
      ARITH_OP(OP_MUL, *, *)
#undef ARITH_OP
      case OP_DIV:
      case OP_MOD:
      case OP_BITAND:
      case OP_BITOR:
      case OP_BITXOR:
      case OP_SHL:
      case OP_SHR:
      case OP_USHR: {
        const SQObjectPtr& a = RKB;
        const SQObjectPtr& b = RKC;
        if (a._type == OT_INTEGER && b._type == OT_INTEGER) {
          SQInteger x = _integer(a), y = _integer(b), r;
          uint32_t ux = (uint32_t)x, uy = (uint32_t)y;
          switch (i.op) {
            case OP_DIV:
            case OP_MOD:
              if (y == 0) {
                SAVEIP();
                Raise("division by zero");
                goto error;
              }
              if (y == -1) r = i.op == OP_DIV ? (SQInteger)(0u - ux) : 0;
              else r = i.op == OP_DIV ? x / y : x % y;
              break;
            case OP_BITAND: r = (SQInteger)(ux & uy); break;
            case OP_BITOR: r = (SQInteger)(ux | uy); break;
            case OP_BITXOR: r = (SQInteger)(ux ^ uy); break;
            case OP_SHL: r = (SQInteger)(ux << (uy & 31)); break;
            case OP_SHR: r = x >> (uy & 31); break;
            default: r = (SQInteger)(ux >> (uy & 31)); break;
          }
          SetInt(R[i.a], r);
          continue;
        }
        SAVEIP();
        SQObjectPtr ac = a, bc = b, tmp;
        bool ok = (i.op == OP_DIV || i.op == OP_MOD) ? Arith(i.op, tmp, ac, bc) : BitOp(i.op, tmp, ac, bc);
        if (!ok) goto error;
        R[i.a] = std::move(tmp);
        continue;
      }
      case OP_EQ:
      case OP_NE: {
        const SQObjectPtr& a = RKB;
        const SQObjectPtr& b = RKC;
        bool eq;
        if (a._type == b._type && a._type != OT_FLOAT) eq = sq_rawequal(a, b);
        else eq = IsEqual(a, b);
        SetBool(R[i.a], i.op == OP_EQ ? eq : !eq);
        continue;
      }
      case OP_LT:
      case OP_LE:
      case OP_GT:
      case OP_GE: {
        const SQObjectPtr& a = RKB;
        const SQObjectPtr& b = RKC;
        bool res;
        if (a._type == OT_INTEGER && b._type == OT_INTEGER) {
          SQInteger x = _integer(a), y = _integer(b);
          switch (i.op) {
            case OP_LT: res = x < y; break;
            case OP_LE: res = x <= y; break;
            case OP_GT: res = x > y; break;
            default: res = x >= y; break;
          }
        } else {
          SAVEIP();
          SQObjectPtr ac = a, bc = b;
          if (!Compare(i.op, ac, bc, res)) goto error;
        }
        SetBool(R[i.a], res);
        continue;
      }
      case OP_NEG: {
        const SQObjectPtr& a = R[i.b];
        if (a._type == OT_INTEGER) {
          SetInt(R[i.a], (SQInteger)(0u - (uint32_t)_integer(a)));
          continue;
        }
        if (a._type == OT_FLOAT) {
          SetFloat(R[i.a], -_float(a));
          continue;
        }
        SAVEIP();
        SQObjectPtr ac = a, tmp;
        if (!Unm(ac, tmp)) goto error;
        R[i.a] = std::move(tmp);
        continue;
      }
      case OP_NOT: SetBool(R[i.a], sq_isfalse(R[i.b])); continue;
      case OP_BNOT: {
        const SQObjectPtr& a = R[i.b];
        if (a._type != OT_INTEGER) {
          SAVEIP();
          Raise(std::string("attempt to perform a bitwise op on a ") + sq_typename(a));
          goto error;
        }
        SetInt(R[i.a], (SQInteger)~(uint32_t)_integer(a));
        continue;
      }
      case OP_JMP: ip += i.sbc(); continue;
      case OP_JZ:
        if (sq_isfalse(R[i.a])) ip += (int32_t)((uint32_t)i.b | ((uint32_t)i.c << 16));
        continue;
      case OP_JNZ:
        if (!sq_isfalse(R[i.a])) ip += (int32_t)((uint32_t)i.b | ((uint32_t)i.c << 16));
        continue;
      case OP_PREPCALL: {
        SQObjectPtr o = R[i.b];
        const SQObjectPtr& k = RKC;
        if (o._type == OT_INSTANCE && k._type == OT_STRING) {
          SQInstance* in = _instance(o);
          SQTable::Node* n = in->Class()->_members->FindString(_string(k));
          if (n) {
            SQInteger m = _integer(n->val);
            const SQObjectPtr& v =
                sq_member_isfield(m) ? in->_values[sq_member_idx(m)] : in->Class()->_methods[sq_member_idx(m)].val;
            if (v._type != OT_WEAKREF) {
              R[i.a] = v;
              R[i.a + 1] = std::move(o);
              continue;
            }
          }
        } else if (o._type == OT_TABLE && k._type == OT_STRING) {
          SQTable::Node* n = _table(o)->FindString(_string(k));
          if (n && n->val._type != OT_WEAKREF) {
            R[i.a] = n->val;
            R[i.a + 1] = std::move(o);
            continue;
          }
        }
        SAVEIP();
        SQObjectPtr kc = k, tmp;
        if (!Get(o, kc, tmp, false, (i.f & IF_ROOT) != 0)) goto error;
        R[i.a] = std::move(tmp);
        R[i.a + 1] = std::move(o);
        continue;
      }
      case OP_CALL:
      case OP_TAILCALL: {
        SAVEIP();
        SQObjectPtr& f = R[i.a];
        SQInteger nargs = i.b;
        if (f._type == OT_CLOSURE) {
          if (i.op == OP_TAILCALL && !_closure(f)->Proto()->_generator && !ci->generator) {
            // Reuse the frame: move the callee and its arguments down.
            SQCallInfo saved = *ci;
            SQObjectPtr oldfn(_stack[ci->base - 1]);
            SQInteger base = ci->base;
            SQInteger target = ci->target;
            bool root = ci->root;
            for (SQInteger n = 0; n <= nargs; n++) _stack[base - 1 + n] = std::move(R[i.a + n]);
            if (_debughook._type != OT_NULL && !_inhook) CallDebugHook('r');
            SQInteger oldtop = _top;
            SQInteger vb = ci->vargsbase;
            _vargsstack.resize((size_t)vb);
            SQInteger idx = (SQInteger)_calls.size() - 1;
            while (!_traps.empty() && _traps.back().ciindex >= idx) _traps.pop_back();
            _calls.pop_back();
            for (SQInteger n = base + nargs; n < oldtop; n++) _stack[n].Null();
            _top = base + nargs;
            SQObjectPtr keep = _stack[base - 1];
            if (!StartCall(_closure(keep), target, nargs, base, true)) {
              // Report the error from the frame that made the call.
              _calls.push_back(saved);
              _stack[base - 1] = oldfn;
              _top = base + saved.closure->Proto()->_stacksize;
              LOADFRAME();
              goto error;
            }
            _calls.back().root = root;
            LOADFRAME();
            continue;
          }
          SQInteger target = ci->base + i.a;
          size_t depth = _calls.size();
          if (!StartCall(_closure(f), target, nargs, target + 1, false)) goto error;
          if (_calls.size() == depth) continue;  // generator created
          LOADFRAME();
          continue;
        }
        if (f._type == OT_NATIVECLOSURE) {
          SQObjectPtr fn = f, res;
          bool suspend;
          SQInteger target = ci->base + i.a;
          bool ok = CallNative(_nativeclosure(fn), nargs, target + 1, res, suspend);
          LOADFRAME();
          if (!ok) goto error;
          if (suspend) {
            if (_nnativecalls != 1 || entrydepth != 0) {
              Raise("cannot suspend through native calls");
              goto error;
            }
            _suspended = true;
            _state = SUSPENDED;
            _suspendtarget = target;
            out = res;
            return true;
          }
          _stack[target] = std::move(res);
          continue;
        }
        {
          SQObjectPtr fn = f, res;
          SQInteger target = ci->base + i.a;
          bool ok = Call(fn, nargs, target + 1, res, false);
          LOADFRAME();
          if (!ok) goto error;
          _stack[target] = std::move(res);
          continue;
        }
      }
      case OP_RETURN:
        if (i.b) retval = R[i.a];
        else retval.Null();
        goto do_return;
      default: goto ext;
    }
  ext:
    if (!ExecuteExt(i, ci, ip, K)) goto error;
    continue;
  do_return : {
    if (_debughook._type != OT_NULL && !_inhook) {
      SAVEIP();
      CallDebugHook('r');
    }
    bool root = ci->root;
    SQInteger target = ci->target;
    SQGenerator* g = ci->generator;
    const SQInstruction* fexit = ci->foreachexit;
    if (g) g->_state = SQGenerator::eDead;
    LeaveFrame();
    if (root) {
      out = std::move(retval);
      return true;
    }
    LOADFRAME();
    if (fexit) {
      ip = fexit;
      retval.Null();
      continue;
    }
    _stack[target] = std::move(retval);
    continue;
  }
  error : {
    SAVEIP();
    if (!_traps.empty() && _traps.back().ciindex >= entrydepth) {
      SQExceptionTrap t = _traps.back();
      _traps.pop_back();
      while ((SQInteger)_calls.size() - 1 > t.ciindex) {
        if (_calls.back().generator) _calls.back().generator->_state = SQGenerator::eDead;
        LeaveFrame();
      }
      LOADFRAME();
      _top = ci->base + ci->closure->Proto()->_stacksize;
      ip = t.ip;
      _stack[t.target] = _lasterror;
      continue;
    }
    if (raiseerror && _lasterror._type != OT_NULL) CallErrorHandler(_lasterror);
    while ((SQInteger)_calls.size() > entrydepth) {
      if (_calls.back().generator) _calls.back().generator->_state = SQGenerator::eDead;
      LeaveFrame();
    }
    return false;
  }
  }
}
