// sqexecute.cpp - the instruction loop.
#include <cstring>

#include "sqclass.h"
#include "sqvm.h"

// The handlers write R[n] for register n of the running frame; it goes through Rb, the frame's
// base pointer, which LOADFRAME and REFRESH keep up to date.
#define R Rb
#include "sqopcodes.h"
// Bit IF_KB of the flags selects literal b from the frame's literal table instead of register b;
// RKC does the same for operand c with IF_KC.
#define RKB ((i.f & IF_KB) ? K[i.b] : R[i.b])
#define RKC ((i.f & IF_KC) ? K[i.c] : R[i.c])
// Stores the cached instruction pointer in the frame, so that hooks, error reports and any later
// LOADFRAME see where this frame stopped.
#define SAVEIP() (ci->ip = ip)
// Reloads all four cached locals from the top of _calls. It is needed after anything that can push
// or pop frames, since ci, ip, K and Rb would otherwise point at the old frame.
#define LOADFRAME()                  \
  do {                               \
    ci = &_calls.back();             \
    ip = ci->ip;                     \
    K = ci->literals;                \
    Rb = _stack + ci->base;          \
  } while (0)
// The stack may move during any call out of the loop.
#define REFRESH() (Rb = _stack + ci->base)

// When the old value holds no reference, the fields are written directly and no release is needed.
// The pointer member is cleared first, so no bytes of an earlier value stay in the union beside
// the integer.
static inline void SetInt(SQObjectPtr& d, SQInteger v) {
  if (!ISREFCOUNTED(d._type)) {
    d._type = OT_INTEGER;
    d._unVal.pRefCounted = nullptr;
    d._unVal.nInteger = v;
  } else {
    // A reference-counted value goes through assignment, so its reference is released.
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
// Booleans are stored as 1 or 0 in nInteger; SetInt and SetFloat follow the same two-path pattern.
static inline void SetBool(SQObjectPtr& d, bool v) {
  if (!ISREFCOUNTED(d._type)) {
    d._type = OT_BOOL;
    d._unVal.pRefCounted = nullptr;
    d._unVal.nInteger = v ? 1 : 0;
  } else {
    d = SQObjectPtr(v);
  }
}

// x op y for op 0..5 (==, !=, <, <=, >, >=, the order of OP_EQ..OP_GE)
// without a branch on op: bit 3 * op + (less ? 0 : equal ? 1 : 2) of the
// constant is the answer.
static inline bool IntCompare(int op, SQInteger x, SQInteger y) {
  // s is 0 when x < y, 1 when they are equal and 2 when x > y. Example: op 2 (<), x = 3, y = 5
  // gives s = 0, so bit 6 is read, which is the low bit of group 001, so the result is true. op
  // must stay in 0..5.
  unsigned s = (unsigned)(x >= y) + (unsigned)(x > y);
  // ==: 010, !=: 101, <: 001, <=: 011, >: 100, >=: 110 (three bits each, op 0 lowest)
  constexpr uint32_t kTable = 0b110'100'011'001'101'010u;
  return (kTable >> (3u * (unsigned)op + s)) & 1u;
}

// The method and 'this' of a call through a field, off the fast paths:
// dest[0] gets the method, dest[1] the 'this'.
__attribute__((noinline)) bool SQVM::PrepCallSlow(SQObjectPtr o, const SQObjectPtr& key, SQObjectPtr* dest) {
  // The key is copied so that Get can take it by non-const reference. The destination is kept as
  // an index, because Get can move _stack and leave dest dangling.
  SQObjectPtr kc = key, tmp;
  SQInteger base = dest - _stack;
  if (!Get(o, kc, tmp, false, true)) {
    // A class's default methods are reached only by calling them.
    if (o._type != OT_CLASS || !_table(_ss->_class_default_delegate)->Get(kc, tmp)) return false;
    // The failed Get left an error behind; the delegate lookup succeeded, so that error is
    // cleared.
    _lasterror.Null();
    _stack[base] = std::move(tmp);
    _stack[base + 1] = std::move(o);
    return true;
  }
  _stack[base] = std::move(tmp);
  // A method fetched from a class object runs with the caller's 'this' (how
  // a derived constructor calls its base's).
  if (o._type == OT_CLASS) _stack[base + 1] = _stack[_calls.back().base];
  else _stack[base + 1] = std::move(o);
  return true;
}

// Memory running out is a script error like any other, raised where the
// allocation failed: the loop starts again at its error handling, the frames
// it reached still in place. Allocations leave what they touch as it was, and
// every path that allocates has saved its instruction pointer for the report.
bool SQVM::Execute(SQInteger entrydepth, SQObjectPtr& out, bool raiseerror) {
  bool failed = false;
  for (;;) {
    try {
      return Run(entrydepth, out, raiseerror, failed);
    } catch (const std::bad_alloc&) {
      // Frames at or below entrydepth belong to an outer Execute, so the exception is left for it
      // to handle.
      if ((SQInteger)_calls.size() <= entrydepth) throw;
      // Paired with TakeReserve in the trap path of Run, which is reached once a script trap has
      // caught the error.
      _ss->GiveReserve();
      _lasterror = _ss->_outofmemory;
      failed = true;
    }
  }
}

// Aligned so that where the linker puts it does not move its hot jump targets
// across cache lines: its speed otherwise changes with unrelated code.
__attribute__((aligned(64))) bool SQVM::Run(SQInteger entrydepth, SQObjectPtr& out, bool raiseerror, bool failed) {
  SQCallInfo* ci;
  const SQInstruction* ip;
  const SQObjectPtr* K;
  SQObjectPtr* Rb;
  SQObjectPtr retval;
  // Picks up the frame that the caller pushed: the top of _calls.
  LOADFRAME();
  // Every opcode defaults to L_ext, which hands it to ExecuteExt; the table below overrides only
  // the opcodes that have inline handlers.
  static void* const kLabels[OP_COUNT] = {
#define SQ_OPLABEL(n) &&L_ext,
      SQ_OPCODES(SQ_OPLABEL)
#undef SQ_OPLABEL
  };
  // Label addresses exist only inside this function, so the table is filled here on the first run
  // and kept in a static from then on.
  static void* labels[OP_COUNT];
  static bool init = false;
  if (!init) {
    for (int n = 0; n < OP_COUNT; n++) labels[n] = kLabels[n];
    labels[OP_ADD] = &&L_OP_ADD;
    labels[OP_BITAND] = &&L_OP_BITAND;
    labels[OP_BITOR] = &&L_OP_BITOR;
    labels[OP_BITXOR] = &&L_OP_BITXOR;
    labels[OP_BNOT] = &&L_OP_BNOT;
    labels[OP_CALL] = &&L_OP_CALL;
    labels[OP_DELETE] = &&L_OP_DELETE;
    labels[OP_DIV] = &&L_OP_DIV;
    labels[OP_EQ] = &&L_OP_EQ;
    labels[OP_GE] = &&L_OP_GE;
    labels[OP_GET] = &&L_OP_GET;
    labels[OP_GT] = &&L_OP_GT;
    labels[OP_JCMP] = &&L_OP_JCMP;
    labels[OP_JMP] = &&L_OP_JMP;
    labels[OP_JNZ] = &&L_OP_JNZ;
    labels[OP_JZ] = &&L_OP_JZ;
    labels[OP_LE] = &&L_OP_LE;
    labels[OP_LINE] = &&L_OP_LINE;
    labels[OP_LOADBOOL] = &&L_OP_LOADBOOL;
    labels[OP_LOADINT] = &&L_OP_LOADINT;
    labels[OP_LOADK] = &&L_OP_LOADK;
    labels[OP_LOADNULLS] = &&L_OP_LOADNULLS;
    labels[OP_LOADROOT] = &&L_OP_LOADROOT;
    labels[OP_LT] = &&L_OP_LT;
    labels[OP_MOD] = &&L_OP_MOD;
    labels[OP_MOVE] = &&L_OP_MOVE;
    labels[OP_MUL] = &&L_OP_MUL;
    labels[OP_NE] = &&L_OP_NE;
    labels[OP_NEG] = &&L_OP_NEG;
    labels[OP_NEWSLOT] = &&L_OP_NEWSLOT;
    labels[OP_NOT] = &&L_OP_NOT;
    labels[OP_PREPCALL] = &&L_OP_PREPCALL;
    labels[OP_RETURN] = &&L_OP_RETURN;
    labels[OP_SET] = &&L_OP_SET;
    labels[OP_SHL] = &&L_OP_SHL;
    labels[OP_SHR] = &&L_OP_SHR;
    labels[OP_SUB] = &&L_OP_SUB;
    labels[OP_TAILCALL] = &&L_OP_TAILCALL;
    labels[OP_USHR] = &&L_OP_USHR;
    init = true;
  }
  // Holds the instruction being executed; handlers read its a, b, c and f fields and sbc().
  SQInstruction i;
  // Execute caught a bad_alloc and has already set _lasterror, so unwinding starts at once.
  if (failed) goto error;
// The frame's place is saved first: the host's interrupt hook may name it.
#define SPEND()  \
  SAVEIP();      \
  if (!Step()) { \
    goto error;  \
  }
// Only backward jumps call SPEND, so each loop iteration passes through Step while forward jumps
// cost nothing extra.
#define BACKEDGE(off) \
  if ((off) < 0) {    \
    SPEND();          \
  }
// FAST() may only leave handlers holding no objects: a computed goto runs no destructors.
#define FAST()          \
  do {                  \
    i = *ip++;          \
    goto* labels[i.op]; \
  } while (0)
// An ordinary goto destroys the locals of the scopes it leaves. Handlers that made SQObjectPtr
// copies therefore leave through NEXT, never through FAST.
#define NEXT() goto next_instr
  for (;;) {
  next_instr:
    FAST();
    {
      // The hook is skipped while one is already running. LOADFRAME follows because the hook can
      // run script code and move the stack.
      L_OP_LINE:
        if (_debughook._type != OT_NULL && !_inhook) {
          SAVEIP();
          CallDebugHook('l', i.sbc());
          LOADFRAME();
        }
        NEXT();
      L_OP_LOADK: R[i.a] = K[i.b]; FAST();
      // sbc() is the signed operand; it is also used below as a jump offset.
      L_OP_LOADINT: SetInt(R[i.a], i.sbc()); FAST();
      L_OP_LOADNULLS:
        // Nulls b consecutive registers, starting at register a.
        for (int n = 0; n < i.b; n++) R[i.a + n].Null();
        FAST();
      L_OP_LOADBOOL: SetBool(R[i.a], i.b != 0); FAST();
      L_OP_LOADROOT: R[i.a] = _roottable; FAST();
      L_OP_MOVE: R[i.a] = R[i.b]; FAST();
      // There are inline paths for tables, instances with string keys, and arrays with integer
      // keys. A value stored as a weak reference, a miss, or any other type falls through to Get.
      L_OP_GET: {
        const SQObjectPtr& o = R[i.b];
        const SQObjectPtr& k = RKC;
        if (o._type == OT_TABLE) {
          SQTable::Node* n = k._type == OT_STRING ? _table(o)->FindString(_string(k)) : _table(o)->FindNode(k);
          if (n && n->val._type != OT_WEAKREF) {
            R[i.a] = n->val;
            FAST();
          }
        } else if (o._type == OT_INSTANCE && k._type == OT_STRING) {
          SQInstance* in = _instance(o);
          // The class member table maps a name to an integer that encodes whether it is a field or
          // a method, and its index.
          SQTable::Node* n = in->Class()->_members->FindString(_string(k));
          if (n) {
            SQInteger m = _integer(n->val);
            const SQObjectPtr& v =
                sq_member_isfield(m) ? in->_values[sq_member_idx(m)] : in->Class()->_methods[sq_member_idx(m)].val;
            if (v._type != OT_WEAKREF) {
              R[i.a] = v;
              FAST();
            }
          }
        } else if (o._type == OT_ARRAY && k._type == OT_INTEGER) {
          SQArray* a = _array(o);
          SQInteger idx = _integer(k);
          // The unsigned comparison also rejects negative indexes: -1 becomes 0xFFFFFFFF, which is
          // never below the size.
          if ((uint32_t)idx < (uint32_t)a->Size() && a->_values[(size_t)idx]._type != OT_WEAKREF) {
            R[i.a] = a->_values[(size_t)idx];
            FAST();
          }
        }
        // o and k refer into the stack, which Get may move, so they are copied first and Rb is
        // refreshed afterwards.
        SAVEIP();
        SQObjectPtr oc = o, kc = k, tmp;
        if (!Get(oc, kc, tmp, false, true)) goto error;
        REFRESH();
        R[i.a] = std::move(tmp);
        NEXT();
      }
      // The inline paths only overwrite an existing table slot, instance field or in-range array
      // element. New keys, instance methods and other types go to Set.
      L_OP_SET: {
        const SQObjectPtr& o = R[i.a];
        const SQObjectPtr& k = RKB;
        const SQObjectPtr& v = RKC;
        if (o._type == OT_TABLE) {
          SQTable::Node* n = k._type == OT_STRING ? _table(o)->FindString(_string(k)) : _table(o)->FindNode(k);
          if (n) {
            n->val = v;
            FAST();
          }
        } else if (o._type == OT_INSTANCE && k._type == OT_STRING) {
          SQInstance* in = _instance(o);
          SQTable::Node* n = in->Class()->_members->FindString(_string(k));
          if (n && sq_member_isfield(_integer(n->val))) {
            in->_values[sq_member_idx(_integer(n->val))] = v;
            FAST();
          }
        } else if (o._type == OT_ARRAY && k._type == OT_INTEGER) {
          SQArray* a = _array(o);
          SQInteger idx = _integer(k);
          if ((uint32_t)idx < (uint32_t)a->Size()) {
            a->_values[(size_t)idx] = v;
            FAST();
          }
        }
        SAVEIP();
        SQObjectPtr oc = o, kc = k, vc = v;
        // IF_ATTRS in the flags is passed on to Set as its boolean argument.
        if (!Set(oc, kc, vc, (i.f & IF_ATTRS) != 0, true)) goto error;
        REFRESH();
        NEXT();
      }
      L_OP_NEWSLOT: {
        {
          const SQObjectPtr& o = R[i.a];
          const SQObjectPtr& k = RKB;
          // Only a table without a delegate and with a non-null key takes the direct NewSlot.
          if (o._type == OT_TABLE && _table(o)->_delegate._type == OT_NULL && k._type != OT_NULL) {
            SAVEIP();  // a new slot may need memory
            _table(o)->NewSlot(k, RKC);
            NEXT();
          }
        }
        // Everything else goes through NewSlot on copies, because the operands refer into a stack
        // that the call may move.
        SAVEIP();
        SQObjectPtr oc = R[i.a], kc = RKB, vc = RKC;
        if (!NewSlot(oc, kc, vc, false)) goto error;
        REFRESH();
        NEXT();
      }
      L_OP_DELETE: {
        SAVEIP();
        // Deleting always goes through DeleteSlot; the deleted value lands in register a.
        SQObjectPtr oc = R[i.b], kc = RKC, res;
        if (!DeleteSlot(oc, kc, res)) goto error;
        REFRESH();
        R[i.a] = std::move(res);
        NEXT();
      }
// Integer results are computed in uint32_t so that overflow wraps instead of being undefined, and
// only the low 32 bits are kept. Float operands are converted with sq_tofloat, and sq_floatresult
// gets both operands along with the raw result. Other operand types go to Arith on copies.
#define ARITH_OP(OPC, IOP, FOP)                                                   \
  L_##OPC: {                                                                     \
    const SQObjectPtr& a = RKB;                                                   \
    const SQObjectPtr& b = RKC;                                                   \
    if (a._type == OT_INTEGER && b._type == OT_INTEGER) {                         \
      SetInt(R[i.a], (SQInteger)((uint32_t)_integer(a) IOP(uint32_t) _integer(b))); \
      FAST();                                                                   \
    }                                                                             \
    if ((a._type | b._type) == (OT_FLOAT | (a._type & b._type & OT_INTEGER)) ||   \
        (a._type == OT_FLOAT && b._type == OT_FLOAT)) {                           \
      SetFloat(R[i.a], sq_floatresult(sq_tofloat(a) FOP sq_tofloat(b), sq_tofloat(a), sq_tofloat(b))); \
      FAST();                                                                   \
    }                                                                             \
    /* s += x where s is the slot's own string: it may grow in place. */          \
    /* It may need memory: the place is saved for the report. */                 \
    if (OPC == OP_ADD && a._type == OT_STRING && i.a == i.b && !(i.f & IF_KB)) {   \
      SAVEIP();                                                                   \
      if (AppendInPlace(R[i.a], b)) FAST();                                       \
    }                                                                             \
    SAVEIP();                                                                     \
    SQObjectPtr ac = a, bc = b, tmp;                                              \
    if (!Arith(OPC, tmp, ac, bc)) goto error;                                     \
    REFRESH();                                                                    \
    R[i.a] = std::move(tmp);                                                      \
    NEXT();                                                                     \
  }
      // OPC == OP_ADD is a constant in each expansion, so only ADD keeps the in-place string
      // append. If AppendInPlace returns false, ADD falls through to Arith.
      ARITH_OP(OP_ADD, +, +)
      ARITH_OP(OP_SUB, -, -)
      ARITH_OP(OP_MUL, *, *)
#undef ARITH_OP
// Each bitwise operator has its own handler: one shared handler would add a
// second, poorly predicted branch on the opcode to every one of them.
#define BIT_OP(OPC, EXPR)                        \
  L_##OPC: {                                     \
    const SQObjectPtr& a = RKB;                  \
    const SQObjectPtr& b = RKC;                  \
    if (a._type == OT_INTEGER && b._type == OT_INTEGER) { \
      uint32_t ux = (uint32_t)_integer(a), uy = (uint32_t)_integer(b); \
      (void)ux;                                  \
      (void)uy;                                  \
      SetInt(R[i.a], (SQInteger)(EXPR));         \
      FAST();                                    \
    }                                            \
    goto bitop_slow;                             \
  }
      BIT_OP(OP_BITAND, ux & uy)
      BIT_OP(OP_BITOR, ux | uy)
      BIT_OP(OP_BITXOR, ux ^ uy)
      BIT_OP(OP_SHL, ux << (uy & 31))
      BIT_OP(OP_SHR, (SQInteger)ux >> (uy & 31))
      BIT_OP(OP_USHR, ux >> (uy & 31))
#undef BIT_OP
      L_OP_DIV:
      L_OP_MOD:
      // Slow path for the bit operators when their operands are not both integers, and the only
      // handler for DIV and MOD. The switch recovers the operator from i.op.
      bitop_slow: {
        const SQObjectPtr& a = RKB;
        const SQObjectPtr& b = RKC;
        if (a._type == OT_INTEGER && b._type == OT_INTEGER) {
          SQInteger x = _integer(a), y = _integer(b), r;
          uint32_t ux = (uint32_t)x, uy = (uint32_t)y;
          switch (i.op) {
            case OP_DIV:
            case OP_MOD:
              // Division or modulo by zero raises a script error instead of reaching the hardware
              // divide.
              if (y == 0) {
                SAVEIP();
                Raise("division by zero");
                goto error;
              }
              // A divisor of -1 is special-cased because the minimum integer divided by -1
              // overflows signed division. The quotient is an unsigned negation, which wraps, and
              // the remainder is 0 for any x.
              if (y == -1) r = i.op == OP_DIV ? (SQInteger)(0u - ux) : 0;
              else r = i.op == OP_DIV ? x / y : x % y;
              break;
            case OP_BITAND: r = (SQInteger)(ux & uy); break;
            case OP_BITOR: r = (SQInteger)(ux | uy); break;
            case OP_BITXOR: r = (SQInteger)(ux ^ uy); break;
            case OP_SHL: r = (SQInteger)(ux << (uy & 31)); break;
            // SHR shifts the signed value, so the sign is kept; USHR shifts the unsigned value.
            // Both mask the count to 0..31.
            case OP_SHR: r = x >> (uy & 31); break;
            default: r = (SQInteger)(ux >> (uy & 31)); break;
          }
          SetInt(R[i.a], r);
          FAST();
        }
        SAVEIP();
        SQObjectPtr ac = a, bc = b, tmp;
        // Non-integer operands go to Arith for DIV and MOD, and to BitOp for the bit operators.
        bool ok = (i.op == OP_DIV || i.op == OP_MOD) ? Arith(i.op, tmp, ac, bc) : BitOp(i.op, tmp, ac, bc);
        // Rb is refreshed before the result test, so it is current on both the error path and the
        // normal path.
        REFRESH();
        if (!ok) goto error;
        R[i.a] = std::move(tmp);
        NEXT();
      }
      L_OP_EQ:
      L_OP_NE: {
        const SQObjectPtr& a = RKB;
        const SQObjectPtr& b = RKC;
        bool eq;
        // Values of the same non-float type are compared raw; floats and mixed types go through
        // IsEqual.
        if (a._type == b._type && a._type != OT_FLOAT) eq = sq_rawequal(a, b);
        else eq = IsEqual(a, b);
        SetBool(R[i.a], i.op == OP_EQ ? eq : !eq);
        FAST();
      }
      L_OP_LT:
      L_OP_LE:
      L_OP_GT:
      L_OP_GE: {
        const SQObjectPtr& a = RKB;
        const SQObjectPtr& b = RKC;
        bool res;
        if (a._type == OT_INTEGER && b._type == OT_INTEGER) {
          // i.op - OP_EQ maps LT..GE onto 2..5 of IntCompare's order; for example OP_LE gives 3.
          res = IntCompare(i.op - OP_EQ, _integer(a), _integer(b));
        } else {
          SAVEIP();
          SQObjectPtr ac = a, bc = b;
          // Compare receives the opcode itself and may fail, for example on types it cannot order.
          if (!Compare(i.op, ac, bc, res)) goto error;
          REFRESH();
        }
        SetBool(R[i.a], res);
        FAST();
      }
      // The comparison code sits in the high four bits of f. The next instruction is a jump word
      // whose sbc() is the offset. When the comparison is true the word is skipped; when it is
      // false, ip jumps relative to the instruction after the word. Example: an offset of 5
      // resumes five instructions past that word's successor.
      L_OP_JCMP: {
        const SQObjectPtr& a = RKB;
        const SQObjectPtr& b = RKC;
        int cop = i.f >> 4;
        bool res;
        if (a._type == OT_INTEGER && b._type == OT_INTEGER) {
          res = IntCompare(cop, _integer(a), _integer(b));
        } else if (cop < 2) {
          // Equality and inequality never call Compare, so this case cannot raise an error.
          bool eq = (a._type == b._type && a._type != OT_FLOAT) ? sq_rawequal(a, b) : IsEqual(a, b);
          res = cop == 0 ? eq : !eq;
        } else {
          SAVEIP();
          SQObjectPtr ac = a, bc = b;
          // OP_EQ + cop turns the code back into the opcode that Compare expects.
          if (!Compare((uint8_t)(OP_EQ + cop), ac, bc, res)) goto error;
          REFRESH();
        }
        if (res) {
          ip++;
        } else {
          BACKEDGE(ip->sbc());
          ip += 1 + ip->sbc();
        }
        FAST();
      }
      L_OP_NEG: {
        const SQObjectPtr& a = R[i.b];
        if (a._type == OT_INTEGER) {
          // Negating in unsigned arithmetic keeps the minimum integer from overflowing.
          SetInt(R[i.a], (SQInteger)(0u - (uint32_t)_integer(a)));
          FAST();
        }
        if (a._type == OT_FLOAT) {
          SetFloat(R[i.a], -_float(a));
          FAST();
        }
        SAVEIP();
        SQObjectPtr ac = a, tmp;
        if (!Unm(ac, tmp)) goto error;
        REFRESH();
        R[i.a] = std::move(tmp);
        NEXT();
      }
      L_OP_NOT: SetBool(R[i.a], sq_isfalse(R[i.b])); FAST();
      L_OP_BNOT: {
        const SQObjectPtr& a = R[i.b];
        if (a._type != OT_INTEGER) {
          SAVEIP();
          // Bitwise not accepts only integers; any other operand raises an error at once.
          Raise(std::string("attempt to perform a bitwise op on a ") + sq_typename(a));
          goto error;
        }
        SetInt(R[i.a], (SQInteger)~(uint32_t)_integer(a));
        FAST();
      }
      // The offset is relative to ip, which already points past the jump.
      L_OP_JMP:
        BACKEDGE(i.sbc());
        ip += i.sbc();
        FAST();
      L_OP_JZ:
        if (sq_isfalse(R[i.a])) {
          BACKEDGE(i.sbc());
          ip += i.sbc();
        }
        FAST();
      L_OP_JNZ:
        if (!sq_isfalse(R[i.a])) {
          BACKEDGE(i.sbc());
          ip += i.sbc();
        }
        FAST();
      // Sets register a to the callee and register a + 1 to its 'this'. o is a copy, not a
      // reference, because register a may be register b: writing the callee would otherwise
      // overwrite the object before it is moved into place.
      L_OP_PREPCALL: {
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
              NEXT();
            }
          }
        } else if (o._type == OT_TABLE && k._type == OT_STRING) {
          SQTable::Node* n = _table(o)->FindString(_string(k));
          if (n && n->val._type != OT_WEAKREF) {
            R[i.a] = n->val;
            R[i.a + 1] = std::move(o);
            NEXT();
          }
        } else if (k._type == OT_STRING) {
          // Methods of arrays, strings and numbers: their names are not
          // indexes, so they come from the type's default delegate.
          const SQObjectPtr* d = o._type == OT_ARRAY    ? &_ss->_array_default_delegate
                                 : o._type == OT_STRING ? &_ss->_string_default_delegate
                                 : (o._type == OT_INTEGER || o._type == OT_FLOAT) ? &_ss->_number_default_delegate
                                                                                  : nullptr;
          SQTable::Node* n = d ? _table(*d)->FindString(_string(k)) : nullptr;
          if (n && n->val._type != OT_WEAKREF) {
            R[i.a] = n->val;
            R[i.a + 1] = std::move(o);
            NEXT();
          }
        }
        SAVEIP();
        // PrepCallSlow receives a pointer into the stack but converts it to an index before
        // anything can move the stack.
        if (!PrepCallSlow(o, k, R + i.a)) goto error;
        REFRESH();
        NEXT();
      }
      L_OP_CALL:
      L_OP_TAILCALL: {
        // Calls pass through Step, as back edges do, so a long chain of calls reaches the step
        // check.
        SAVEIP();
        SPEND();
        // The callee sits in register a with its nargs arguments after it. Its register also
        // receives the result.
        SQObjectPtr& f = R[i.a];
        SQInteger nargs = i.b;
        if (f._type == OT_CLOSURE) {
          SQCallInfo* nci;
          // PushPlainFrame returns null when it cannot push the frame directly; the call then
          // falls through to the general paths.
          if (i.op == OP_CALL && (nci = PushPlainFrame(_closure(f), nargs, ci->base + i.a + 1))) {
            // The new frame's fields are still in registers: no reload.
            ci = nci;
            ip = nci->ip;
            K = nci->literals;
            Rb = _stack + nci->base;
            FAST();
          }
          // A tail call reuses the current frame only when neither the callee nor the current
          // frame is a generator.
          if (i.op == OP_TAILCALL && !_closure(f)->Proto()->_generator && !ci->generator) {
            // Reuse the frame: move the callee and its arguments down.
            SQCallInfo saved = *ci;
            SQObjectPtr oldfn(_stack[ci->base - 1]);
            SQInteger base = ci->base;
            SQInteger target = ci->target;
            bool root = ci->root;
            // Moves the callee and its arguments, nargs + 1 objects, down to base - 1. Example:
            // with a = 4 and nargs = 2, registers 4, 5 and 6 go to base - 1, base and base + 1.
            for (SQInteger n = 0; n <= nargs; n++) _stack[base - 1 + n] = std::move(R[i.a + n]);
            if (_debughook._type != OT_NULL && !_inhook) CallDebugHook('r');
            REFRESH();
            SQInteger oldtop = _top;
            SQInteger vb = ci->vargsbase;
            // Drops the varargs of the frame being replaced, together with its exception traps and
            // the stack slots above the new arguments.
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
            // The new frame inherits the root flag, so returning from it leaves Run just as the
            // replaced frame would have.
            _calls.back().root = root;
            LOADFRAME();
            NEXT();
          }
          SQInteger target = ci->base + i.a;
          size_t depth = _calls.size();
          if (!StartCall(_closure(f), target, nargs, target + 1, false)) goto error;
          // StartCall may return without pushing a frame; in that case there is nothing to load.
          if (_calls.size() == depth) NEXT();  // generator created
          LOADFRAME();
          NEXT();
        }
        if (f._type == OT_NATIVECLOSURE) {
          SQObjectPtr fn = f, res;
          bool suspend;
          SQInteger target = ci->base + i.a;
          bool ok = CallNative(_nativeclosure(fn), nargs, target + 1, res, suspend);
          LOADFRAME();
          if (!ok) goto error;
          if (suspend) {
            // Suspending is allowed only when this native call is the only one in progress and Run
            // is outermost; otherwise it raises an error.
            if (_nnativecalls != 1 || entrydepth != 0) {
              Raise("cannot suspend through native calls");
              goto error;
            }
            _suspended = true;
            _state = SUSPENDED;
            // The register that should receive the resume value is recorded before Run returns to
            // its caller.
            _suspendtarget = target;
            out = res;
            return true;
          }
          _stack[target] = std::move(res);
          NEXT();
        }
        if (f._type == OT_CLASS) {
          // LOADFRAME follows the call because it may have pushed frames or moved the stack.
          bool ok = CallClass(ci->base + i.a, nargs);
          LOADFRAME();
          if (!ok) goto error;
          NEXT();
        }
        {
          // Every other callee type goes through Call with a copy of the function, since the
          // register may move.
          SQObjectPtr fn = f, res;
          SQInteger target = ci->base + i.a;
          bool ok = Call(fn, nargs, target + 1, res, false);
          LOADFRAME();
          if (!ok) goto error;
          _stack[target] = std::move(res);
          NEXT();
        }
      }
      L_OP_RETURN: {
        // The common frame (no constructor, generator, foreach, varargs or
        // try, no debug hook) leaves here as LeaveFrame would, inline.
        if (__builtin_expect(!ci->special && _debughook._type == OT_NULL, 1)) {
          // A zero b means a return with no value, which gives null.
          if (i.b) retval = std::move(R[i.a]);
          else retval.Null();
          bool root = ci->root;
          SQInteger base = ci->base, target = ci->target;
          SQObjectPtr* e = _stack + _top;
          // pop_back returns the new top frame, or null when none is left.
          SQCallInfo* prev = _calls.pop_back();
          // Only references need releasing: plain values may stay behind
          // above the top, as every frame writes its slots before reading them.
          for (SQObjectPtr* s = Rb; s < e; ++s)
            if (__builtin_expect(ISREFCOUNTED(s->_type), 0)) s->Null();
          // A root frame was entered by Run's caller, so the value goes to out. The top is set to
          // the previous script frame's stacktop, or else to the callee slot base - 1, but never
          // below 0.
          if (root) {
            _top = prev && prev->closure ? prev->stacktop : std::max<SQInteger>(base - 1, 0);
            out = std::move(retval);
            return true;
          }
          ci = prev;
          _top = ci->stacktop;
          ip = ci->ip;
          K = ci->literals;
          Rb = _stack + ci->base;
          // The result goes into the caller's register that held the callee.
          _stack[target] = std::move(retval);
          FAST();
        }
        // Special frames and frames with a debug hook go through do_return and LeaveFrame.
        if (i.b) retval = R[i.a];
        else retval.Null();
        goto do_return;
      }
    }
  L_ext:
    // Opcodes without inline handlers go to ExecuteExt. Rb is recomputed from ci whether it
    // succeeds or fails.
    if (!ExecuteExt(i, ci, ip, K)) {
      REFRESH();
      goto error;
    }
    REFRESH();
    NEXT();
  do_return : {
    if (_debughook._type != OT_NULL && !_inhook) {
      SAVEIP();
      CallDebugHook('r');
    }
    // A constructor's frame returns the object in its base slot, 'this', whatever value it
    // returned.
    if (__builtin_expect(ci->constructing, 0)) retval = _stack[ci->base];
    // These fields are read before LeaveFrame removes the frame.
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
    // A frame that records a foreach exit makes the caller resume at that instruction and drops
    // the value.
    if (fexit) {
      ip = fexit;
      retval.Null();
      NEXT();
    }
    _stack[target] = std::move(retval);
    NEXT();
  }
  error : {
    SAVEIP();
    // Only a trap set by a frame this Run entered (ciindex at or above entrydepth) can catch the
    // error. Traps of outer runs are left to them.
    if (!_traps.empty() && _traps.back().ciindex >= entrydepth) {
      SQExceptionTrap t = _traps.back();
      _traps.pop_back();
      // Frames above the trap's frame are unwound, and their generators are marked dead.
      while ((SQInteger)_calls.size() - 1 > t.ciindex) {
        if (_calls.back().generator) _calls.back().generator->_state = SQGenerator::eDead;
        LeaveFrame();
      }
      LOADFRAME();
      // The top is reset to the frame's full size, control resumes at the trap's handler, and the
      // error value is stored in the trap's target slot.
      _top = ci->base + ci->closure->Proto()->_stacksize;
      ip = t.ip;
      _stack[t.target] = _lasterror;
      _ss->TakeReserve(true);
      REFRESH();
      NEXT();
    }
    // With no trap to catch it, the error handler runs only when raiseerror is set and the error
    // is non-null. Frames down to entrydepth are then popped, and false goes back to the caller.
    if (raiseerror && _lasterror._type != OT_NULL) CallErrorHandler(_lasterror);
    while ((SQInteger)_calls.size() > entrydepth) {
      if (_calls.back().generator) _calls.back().generator->_state = SQGenerator::eDead;
      LeaveFrame();
    }
    return false;
  }
  }
}
