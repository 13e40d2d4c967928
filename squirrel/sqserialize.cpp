// sqserialize.cpp - writing and reading compiled closures (our own format, validated on load).
#include <cstring>
#include <string>

#include "sqfuncproto.h"
#include "sqvm.h"

namespace {

// Written right after the stream tag; sq_readclosure refuses any stream whose version differs.
const uint16_t kVersion = 1;
// Reader::Count and Reader::Str refuse larger section counts and string lengths before allocating
// anything; 1u << 24 is 16,777,216.
const uint32_t kMaxCount = 1u << 24;  // any count beyond this is damage
// Depth 0 is the outermost prototype, so Reader::Proto accepts 101 levels and fails on the 102nd,
// which bounds its recursion on the C stack.
const int kMaxDepth = 100;             // nesting of function prototypes
// Upper bound on _stacksize, enforced by Validate together with the lower bound set by parameters
// and free variables.
const int kMaxSlots = 60000;

// One byte before each literal names its kind; the stream stores the enumerators' positions, so
// reordering them changes the format.
enum LiteralTag : uint8_t { L_NULL, L_INT, L_FLOAT, L_BOOL, L_STRING };

// Sends bytes to the host's write callback; every multi-byte value goes out little-endian through
// explicit shifts, so the stream does not depend on host byte order. Each method raises an error
// on the VM and returns false on failure, and callers stop at the first false.
struct Writer {
  HSQUIRRELVM v;
  SQWRITEFUNC f;
  SQUserPointer up;
  // A short write from the callback counts as failure; zero-length writes skip the callback, so an
  // empty string costs no call.
  bool Bytes(const void* p, SQInteger n) {
    if (n == 0) return true;
    if (f(up, const_cast<void*>(p), n) != n) {
      v->Raise("io error");
      return false;
    }
    return true;
  }
  bool U8(uint8_t x) { return Bytes(&x, 1); }
  bool U16(uint16_t x) {
    uint8_t b[2] = {(uint8_t)x, (uint8_t)(x >> 8)};
    return Bytes(b, 2);
  }
  bool U32(uint32_t x) {
    uint8_t b[4] = {(uint8_t)x, (uint8_t)(x >> 8), (uint8_t)(x >> 16), (uint8_t)(x >> 24)};
    return Bytes(b, 4);
  }
  // Only the low 32 bits are kept, as four bytes.
  bool I32(SQInteger x) { return U32((uint32_t)x); }
  bool Str(const SQObject& o) {
    // Any non-string, such as a null source or function name, is written as the length 0xFFFFFFFF
    // with no bytes; Reader::Str turns it back into null where null is allowed.
    if (o._type != OT_STRING) return U32(0xFFFFFFFFu);
    SQString* s = _string(o);
    return U32((uint32_t)s->_len) && Bytes(s->_val, s->_len);
  }
  bool Proto(SQFunctionProto* p);
};

// Writes one prototype depth-first: header, literals, free-variable names, nested prototypes (each
// in full, before the parent's later sections), local variable info, line info, then code.
// Reader::Proto reads the same sections in the same order.
bool Writer::Proto(SQFunctionProto* p) {
  if (!Str(p->_sourcename) || !Str(p->_name)) return false;
  // Bit 0 is varparams and bit 1 is generator; the reader rejects a flags byte with any other bit
  // set.
  uint8_t flags = (uint8_t)((p->_varparams ? 1 : 0) | (p->_generator ? 2 : 0));
  if (!I32(p->_nparams) || !I32(p->_ndefaults) || !I32(p->_stacksize) || !U8(flags)) return false;
  if (!U32((uint32_t)p->_literals.size())) return false;
  for (auto& l : p->_literals) {
    switch (l._type) {
      case OT_NULL: if (!U8(L_NULL)) return false; break;
      case OT_INTEGER: if (!U8(L_INT) || !I32(_integer(l))) return false; break;
      case OT_FLOAT: {
        uint32_t bits;
        // The float's four bytes are copied into an integer so they go out in the same
        // little-endian order as U32.
        std::memcpy(&bits, &l._unVal.fFloat, 4);
        if (!U8(L_FLOAT) || !U32(bits)) return false;
        break;
      }
      case OT_BOOL: if (!U8(L_BOOL) || !U8((uint8_t)_integer(l))) return false; break;
      case OT_STRING: if (!U8(L_STRING) || !Str(l)) return false; break;
      // Only the five literal kinds above can be stored; anything else aborts the write with an
      // error naming the type.
      default:
        v->Raise(std::string("cannot serialize a literal of type ") + sq_typename(l));
        return false;
    }
  }
  if (!U32((uint32_t)p->_outernames.size())) return false;
  for (auto& o : p->_outernames)
    if (!Str(o)) return false;
  if (!U32((uint32_t)p->_functions.size())) return false;
  for (auto& f : p->_functions)
    if (!Proto(_funcproto(f))) return false;
  if (!U32((uint32_t)p->_localvars.size())) return false;
  for (auto& lv : p->_localvars)
    if (!Str(lv.name) || !I32(lv.pos) || !I32(lv.start) || !I32(lv.end)) return false;
  if (!U32((uint32_t)p->_lineinfos.size())) return false;
  for (auto& li : p->_lineinfos)
    if (!I32(li.pc) || !I32(li.line)) return false;
  if (!U32((uint32_t)p->_code.size())) return false;
  for (auto& i : p->_code)
    if (!U8(i.op) || !U8(i.f) || !U16(i.a) || !U16(i.b) || !U16(i.c)) return false;
  return true;
}

// Mirrors Writer over the host's read callback; a short read raises "io error", and Bad raises a
// message prefixed "invalid closure stream: ". Every method leaves an error on the VM when it
// returns false.
struct Reader {
  HSQUIRRELVM v;
  SQREADFUNC f;
  SQUserPointer up;
  bool Bytes(void* p, SQInteger n) {
    if (n == 0) return true;
    if (f(up, p, n) != n) {
      v->Raise("io error");
      return false;
    }
    return true;
  }
  bool U8(uint8_t& x) { return Bytes(&x, 1); }
  bool U16(uint16_t& x) {
    uint8_t b[2];
    if (!Bytes(b, 2)) return false;
    x = (uint16_t)(b[0] | (b[1] << 8));
    return true;
  }
  bool U32(uint32_t& x) {
    uint8_t b[4];
    if (!Bytes(b, 4)) return false;
    x = (uint32_t)b[0] | ((uint32_t)b[1] << 8) | ((uint32_t)b[2] << 16) | ((uint32_t)b[3] << 24);
    return true;
  }
  bool I32(SQInteger& x) {
    uint32_t u;
    if (!U32(u)) return false;
    x = (SQInteger)u;
    return true;
  }
  // Reads a section length and caps it at kMaxCount, so a damaged count fails before the loop that
  // would push that many entries.
  bool Count(uint32_t& n) {
    if (!U32(n)) return false;
    if (n > kMaxCount) return Bad("count out of range");
    return true;
  }
  bool Bad(const char* what) {
    v->Raise(std::string("invalid closure stream: ") + what);
    return false;
  }
  // Strings arrive in pieces so a hostile length cannot force a huge allocation.
  bool Str(SQObjectPtr& o, bool allownull) {
    uint32_t n;
    if (!U32(n)) return false;
    if (n == 0xFFFFFFFFu) {
      if (!allownull) return Bad("string expected");
      o.Null();
      return true;
    }
    if (n > kMaxCount) return Bad("string too long");
    std::string s;
    char buf[4096];
    // Example: n = 10000 reads 4096, 4096 and 1808 bytes; if the stream ends early, Bytes fails
    // before the string grows any further.
    while (s.size() < n) {
      SQInteger k = (SQInteger)std::min<size_t>(sizeof buf, n - s.size());
      if (!Bytes(buf, k)) return false;
      s.append(buf, (size_t)k);
    }
    // The text is interned through the shared state's string table.
    o = SQObjectPtr(v->_ss->Str(s.data(), (SQInteger)s.size()));
    return true;
  }
  bool Proto(SQObjectPtr& out, int depth);
};

// A register index is valid when it lies in [0, _stacksize).
bool ValidSlot(const SQFunctionProto* p, int s) { return s >= 0 && s < p->_stacksize; }

// Checks every operand of every instruction against the function.
bool Validate(Reader& r, SQFunctionProto* p) {
  SQInteger ncode = (SQInteger)p->_code.size();
  SQInteger nlit = (SQInteger)p->_literals.size();
  SQInteger nfun = (SQInteger)p->_functions.size();
  // At least one parameter is required, and defaults may cover at most all but the first; for
  // example, _nparams 3 allows 0 to 2 defaults.
  if (p->_nparams < 1 || p->_ndefaults < 0 || p->_ndefaults > p->_nparams - 1) return r.Bad("parameter counts");
  // The frame must hold every parameter and every free variable, and must stay within kMaxSlots.
  if (p->_stacksize < p->_nparams + (SQInteger)p->_outernames.size() || p->_stacksize > kMaxSlots)
    return r.Bad("stack size");
  // With OP_RETURN required last, execution cannot run past the end of _code; the same check rules
  // out empty code.
  if (ncode == 0 || p->_code.back().op != OP_RETURN) return r.Bad("code must end with a return");
  // Only pos and name of each local are checked; start and end are stored as read.
  for (auto& lv : p->_localvars)
    if (lv.pos < 0 || lv.pos >= p->_stacksize || lv.name._type != OT_STRING) return r.Bad("local variable");
  for (SQInteger pc = 0; pc < ncode; pc++) {
    const SQInstruction& i = p->_code[(size_t)pc];
    auto slot = [&](int s) { return ValidSlot(p, s); };
    // When the instruction's flag bit is set, the operand must be a literal index below nlit;
    // otherwise it must be a register.
    auto rk = [&](int x, uint8_t flag) { return (i.f & flag) ? x < nlit : slot(x); };
    // Jump targets are pc + 1 + sbc(); at pc 5, for example, an sbc of -3 lands on 3, which must
    // lie inside _code.
    auto target = [&](int64_t t) { return t >= 0 && t < (int64_t)ncode; };
    bool ok = true;
    switch (i.op) {
      case OP_LINE: break;
      case OP_LOADK: ok = slot(i.a) && i.b < nlit; break;
      case OP_LOADINT:
      case OP_LOADBOOL:
      case OP_LOADROOT:
      case OP_VARGC: ok = slot(i.a); break;
      // Covers registers a to a+b-1: with a 2 and b 3, slots 2, 3 and 4 must all be below
      // _stacksize.
      case OP_LOADNULLS: ok = slot(i.a) && i.b >= 1 && slot(i.a + i.b - 1); break;
      case OP_MOVE:
      case OP_NEG:
      case OP_NOT:
      case OP_BNOT:
      case OP_TYPEOF:
      case OP_CLONE:
      case OP_RESUME:
      case OP_GETVARGV:
      case OP_GETPARENT: ok = slot(i.a) && slot(i.b); break;
      case OP_GET:
      case OP_DELETE: ok = slot(i.a) && slot(i.b) && rk(i.c, IF_KC); break;
      case OP_SET:
      case OP_NEWSLOT: ok = slot(i.a) && rk(i.b, IF_KB) && rk(i.c, IF_KC); break;
      case OP_ADD: case OP_SUB: case OP_MUL: case OP_DIV: case OP_MOD: case OP_BITAND: case OP_BITOR:
      case OP_BITXOR: case OP_SHL: case OP_SHR: case OP_USHR: case OP_EQ: case OP_NE: case OP_LT: case OP_LE:
      case OP_GT: case OP_GE: ok = slot(i.a) && rk(i.b, IF_KB) && rk(i.c, IF_KC); break;
      case OP_JCMP:
        // The upper four bits of f must be at most 5, and an OP_JMP must follow; the pc + 1 <
        // ncode test keeps that lookup inside _code.
        ok = (i.f >> 4) <= 5 && rk(i.b, IF_KB) && rk(i.c, IF_KC) && pc + 1 < ncode &&
             p->_code[(size_t)pc + 1].op == OP_JMP;
        break;
      case OP_JMP: ok = target((int64_t)pc + 1 + i.sbc()); break;
      case OP_JZ:
      case OP_JNZ: ok = slot(i.a) && target((int64_t)pc + 1 + i.sbc()); break;
      case OP_PUSHTRAP: ok = slot(i.a) && target((int64_t)pc + 1 + i.sbc()); break;
      case OP_POPTRAP: break;
      case OP_CALL:
      // Both ends of the range a..a+b must be registers, with b at least 1.
      case OP_TAILCALL: ok = i.b >= 1 && slot(i.a) && slot(i.a + i.b); break;
      case OP_PREPCALL: ok = slot(i.a) && slot(i.a + 1) && slot(i.b) && rk(i.c, IF_KC); break;
      case OP_RETURN:
      // A return or yield with b == 0 reads no register, so a is not checked.
      case OP_YIELD: ok = i.b == 0 || slot(i.a); break;
      case OP_THROW: ok = slot(i.a); break;
      // The nested prototype was already read and checked by Validate, so its _ndefaults and
      // free-variable count are in range here; together they need n consecutive registers from c,
      // e.g. 2 defaults and 1 free variable need c..c+2.
      case OP_CLOSURE: {
        if (!slot(i.a) || i.b >= nfun) {
          ok = false;
          break;
        }
        SQFunctionProto* f = _funcproto(p->_functions[i.b]);
        SQInteger n = f->_ndefaults + (SQInteger)f->_outernames.size();
        ok = n == 0 || (slot(i.c) && slot(i.c + (int)n - 1));
        break;
      }
      case OP_NEWTABLE:
      case OP_NEWARRAY: ok = slot(i.a); break;
      case OP_APPEND: ok = slot(i.a) && rk(i.b, IF_KB); break;
      // For OP_NEWCLASS a set flag bit makes b or c a register to check; with the bit clear that
      // operand is not checked.
      case OP_NEWCLASS: ok = slot(i.a) && (!(i.f & IF_KB) || slot(i.b)) && (!(i.f & IF_KC) || slot(i.c)); break;
      case OP_NEWMEMBER:
        ok = slot(i.a) && rk(i.b, IF_KB) && slot(i.c) && (!(i.f & IF_ATTRS) || slot(i.c + 1));
        break;
      case OP_FOREACH:
        // The iterator uses registers a and a+1 plus b and c, and must be followed by an OP_JMP
        // inside _code.
        ok = slot(i.a) && slot(i.a + 1) && slot(i.b) && slot(i.c) && pc + 1 < ncode &&
             p->_code[(size_t)pc + 1].op == OP_JMP;
        break;
      case OP_INSTANCEOF: ok = slot(i.a) && slot(i.b) && slot(i.c); break;
      case OP_IN: ok = slot(i.a) && rk(i.b, IF_KB) && slot(i.c); break;
      case OP_DELEGATE: ok = slot(i.a) && slot(i.b) && slot(i.c); break;
      default: ok = false; break;  // not produced by the compiler
    }
    if (!ok) return r.Bad("invalid instruction");
  }
  return true;
}

// Reads one prototype in the order Writer::Proto wrote it, recursing for nested prototypes, and
// ends with Validate, so each nested prototype is checked before its parent.
bool Reader::Proto(SQObjectPtr& out, int depth) {
  if (depth > kMaxDepth) return Bad("functions nested too deeply");
  SQFunctionProto* p = sq_new<SQFunctionProto>(v->_ss->_alloc, v->_ss);
  // out takes the prototype at once, so any early failure below leaves it held by the caller's
  // pointer rather than unreferenced.
  out = SQObjectPtr(p);
  uint8_t flags;
  // Source and function names may be null; every other string in the stream must be present.
  if (!Str(p->_sourcename, true) || !Str(p->_name, true)) return false;
  if (!I32(p->_nparams) || !I32(p->_ndefaults) || !I32(p->_stacksize) || !U8(flags)) return false;
  if (flags & ~3) return Bad("flags");
  p->_varparams = (flags & 1) != 0;
  p->_generator = (flags & 2) != 0;
  uint32_t n;
  if (!Count(n)) return false;
  // Counts above 0xFFFF are refused here, a tighter limit than Count's.
  if (n > 0xFFFF) return Bad("too many literals");
  for (uint32_t k = 0; k < n; k++) {
    uint8_t tag;
    if (!U8(tag)) return false;
    SQObjectPtr l;
    switch (tag) {
      case L_NULL: break;
      case L_INT: {
        SQInteger x;
        if (!I32(x)) return false;
        l = SQObjectPtr(x);
        break;
      }
      case L_FLOAT: {
        uint32_t bits;
        if (!U32(bits)) return false;
        SQFloat fl;
        std::memcpy(&fl, &bits, 4);
        l = SQObjectPtr(fl);
        break;
      }
      case L_BOOL: {
        uint8_t b;
        if (!U8(b)) return false;
        l = SQObjectPtr(b != 0);
        break;
      }
      case L_STRING:
        if (!Str(l, false)) return false;
        break;
      default: return Bad("literal type");
    }
    p->_literals.push_back(l);
  }
  if (!Count(n)) return false;
  for (uint32_t k = 0; k < n; k++) {
    SQObjectPtr s;
    if (!Str(s, false)) return false;
    p->_outernames.push_back(s);
  }
  if (!Count(n)) return false;
  if (n > 0xFFFF) return Bad("too many functions");
  for (uint32_t k = 0; k < n; k++) {
    SQObjectPtr f;
    if (!Proto(f, depth + 1)) return false;
    p->_functions.push_back(f);
  }
  if (!Count(n)) return false;
  for (uint32_t k = 0; k < n; k++) {
    SQLocalVarInfo lv;
    if (!Str(lv.name, false) || !I32(lv.pos) || !I32(lv.start) || !I32(lv.end)) return false;
    p->_localvars.push_back(lv);
  }
  if (!Count(n)) return false;
  for (uint32_t k = 0; k < n; k++) {
    SQLineInfo li;
    if (!I32(li.pc) || !I32(li.line)) return false;
    p->_lineinfos.push_back(li);
  }
  if (!Count(n)) return false;
  for (uint32_t k = 0; k < n; k++) {
    SQInstruction i;
    if (!U8(i.op) || !U8(i.f) || !U16(i.a) || !U16(i.b) || !U16(i.c)) return false;
    p->_code.push_back(i);
  }
  // The prototype is complete at this point; Validate decides whether it is accepted.
  return Validate(*this, p);
}

}  // namespace

// Writes the closure on top of the stack as a 16-bit stream tag, the version and then its
// prototype tree; any failure leaves an error raised and returns SQ_ERROR.
SQRESULT sq_writeclosure(HSQUIRRELVM v, SQWRITEFUNC writef, SQUserPointer up) {
  SQObjectPtr o = v->Top();
  if (o._type != OT_CLOSURE) {
    v->Raise(std::string("wrong argument type, expected 'function' got '") + sq_typename(o) + "'");
    return SQ_ERROR;
  }
  // Only the function is written: free variables and default values are
  // values of this closure, not of its code (the reader fills them with null).
  SQClosure* c = _closure(o);
  Writer w{v, writef, up};
  if (!w.U16(SQ_BYTECODE_STREAM_TAG) || !w.U16(kVersion) || !w.Proto(c->Proto())) return SQ_ERROR;
  return SQ_OK;
}

// Reads a stream made by sq_writeclosure and pushes a new closure over the decoded prototype; on
// failure nothing is pushed.
SQRESULT sq_readclosure(HSQUIRRELVM v, SQREADFUNC readf, SQUserPointer up) {
  Reader r{v, readf, up};
  uint16_t tag, version;
  if (!r.U16(tag)) return SQ_ERROR;
  if (tag != SQ_BYTECODE_STREAM_TAG) {
    v->Raise("invalid stream");
    return SQ_ERROR;
  }
  if (!r.U16(version)) return SQ_ERROR;
  if (version != kVersion) {
    v->Raise("unsupported closure stream version");
    return SQ_ERROR;
  }
  SQObjectPtr proto;
  if (!r.Proto(proto, 0)) return SQ_ERROR;
  SQFunctionProto* p = _funcproto(proto);
  SQClosure* c = sq_new<SQClosure>(v->_ss->_alloc, v->_ss, p);
  SQObjectPtr co(c);
  // Free variables and default values get one slot each, sized from the prototype Validate already
  // accepted, which guarantees _ndefaults is not negative for the size_t cast.
  c->_outervalues.resize(p->_outernames.size());
  c->_defaultparams.resize((size_t)p->_ndefaults);
  v->Push(co);
  return SQ_OK;
}
