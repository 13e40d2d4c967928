// sqvmops.cpp - value operations: indexing, slots, arithmetic, comparison, conversion, iteration.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "sqclass.h"
#include "sqvm.h"

// An integer's decimal text, as "%d" writes it; returns its length.
static SQInteger IntText(char* buf, size_t size, SQInteger v) {
  // to_chars writes no terminator; callers use only the returned length. For example, 42 gives
  // "42" and returns 2.
  return (SQInteger)(std::to_chars(buf, buf + size, v).ptr - buf);
}

std::string sq_tostringraw(const SQObject& o) {
  char buf[64];
  // Raw text, no metamethods: whole strings, integers in decimal, floats with "%g" (six
  // significant digits), and other reference types as type name and address.
  switch (o._type) {
    case OT_STRING: return std::string(_string(o)->_val, (size_t)_string(o)->_len);
    case OT_INTEGER: return std::string(buf, (size_t)IntText(buf, sizeof buf, _integer(o)));
    case OT_FLOAT: std::snprintf(buf, sizeof buf, "%g", (double)_float(o)); return buf;
    case OT_BOOL: return _integer(o) ? "true" : "false";
    case OT_NULL: return "(null : 0x(nil))";
    default:
      std::snprintf(buf, sizeof buf, "(%s : 0x%p)", sq_typename(o), (void*)o._unVal.pRefCounted);
      return buf;
  }
}

// An operand as error messages quote it; a string is cut at 50 bytes, as the
// messages that quote keys are, so a failing operation on a huge string does
// not copy it into every error.
std::string sq_printobjval(const SQObject& o) {
  // Only strings and numbers show their value; every other type shows its type name.
  switch (o._type) {
    case OT_STRING: return std::string(_string(o)->_val, (size_t)std::min<SQInteger>(_string(o)->_len, 50));
    case OT_INTEGER:
    case OT_FLOAT: return sq_tostringraw(o);
    default: return sq_typename(o);
  }
}

bool SQVM::GetMetaMethod(const SQObjectPtr& self, SQMetaMethod mm, SQObjectPtr& closure) {
  // Tables and userdata look up the metamethod's name directly in their delegate table; instances
  // read the class's metamethod array. No other type has metamethods.
  switch (self._type) {
    case OT_TABLE:
    case OT_USERDATA: {
      // Only the delegate's own slot counts, not the delegate's delegates.
      const SQObjectPtr& d = self._type == OT_TABLE ? _table(self)->_delegate : _userdata(self)->_delegate;
      return d._type == OT_TABLE && _table(d)->Get(_ss->_metamethodnames[mm], closure);
    }
    case OT_INSTANCE: {
      SQClass* c = _instance(self)->Class();
      // A missing class or an empty entry counts as no metamethod.
      if (!c || c->_metamethods[mm]._type == OT_NULL) return false;
      closure = c->_metamethods[mm];
      return true;
    }
    default: return false;
  }
}

bool SQVM::CallMetaMethod(const SQObjectPtr& closure, const SQObjectPtr& self, SQInteger nargs,
                          const SQObjectPtr* args, SQObjectPtr& out) {
  // Pushes the callee, self and the arguments, then calls with self as 'this' and nargs + 1
  // values. The top is popped back in every case, and any error stays in _lasterror.
  SQInteger top = _top;
  Push(closure);
  Push(self);
  for (SQInteger n = 0; n < nargs; n++) Push(args[n]);
  bool ok = Call(closure, nargs + 1, top + 1, out, false);
  while (_top > top) Pop();
  return ok;
}

bool SQVM::Get(const SQObjectPtr& self, const SQObjectPtr& key, SQObjectPtr& dest, bool raw, bool fetchroot) {
  // Direct lookups come first. A stored weak reference is read through to its object.
  switch (self._type) {
    case OT_TABLE:
      if (_table(self)->Get(key, dest)) {
        dest = sq_deref_weak(dest);
        return true;
      }
      break;
    case OT_ARRAY:
      // Arrays and strings take integer or float keys, converted with sq_tointeger. An index out
      // of range is an error at once, with no fallback; other keys go to FallBackGet.
      if (key._type == OT_INTEGER || key._type == OT_FLOAT) {
        SQInteger idx = sq_tointeger(key);
        SQArray* a = _array(self);
        if (idx < 0 || idx >= a->Size()) {
          RaiseIdxError(key);
          return false;
        }
        dest = sq_deref_weak(a->_values[(size_t)idx]);
        return true;
      }
      break;
    case OT_INSTANCE:
      if (_instance(self)->Get(key, dest)) return true;
      break;
    case OT_CLASS:
      if (_class(self)->Get(key, dest)) return true;
      break;
    case OT_STRING:
      if (key._type == OT_INTEGER || key._type == OT_FLOAT) {
        SQInteger idx = sq_tointeger(key);
        SQString* s = _string(self);
        if (idx < 0 || idx >= s->_len) {
          RaiseIdxError(key);
          return false;
        }
        // Bytes are read as signed char, so a byte of 0xE9 yields -23.
        dest = SQObjectPtr((SQInteger)(signed char)s->_val[idx]);
        return true;
      }
      break;
    default: break;
  }
  // After a direct miss come delegates, _get and default delegates, then the root table.
  if (FallBackGet(self, key, dest, raw)) return true;
  // A missing name read through the frame's own 'this' falls back to the root table.
  if (fetchroot && _roottable._type == OT_TABLE && !_calls.empty() && sq_rawequal(self, _stack[_calls.back().base])) {
    if (_table(_roottable)->Get(key, dest)) {
      dest = sq_deref_weak(dest);
      return true;
    }
  }
  RaiseIdxError(key);
  return false;
}

// Delegates, metamethods and default delegates; false when the key is not found.
bool SQVM::FallBackGet(const SQObjectPtr& self, const SQObjectPtr& key, SQObjectPtr& dest, bool raw) {
  // The search order is: the delegate table as a full Get, this object's _get, then the default
  // delegate for its type. Raw access skips _get and the default delegates.
  switch (self._type) {
    case OT_TABLE:
    case OT_USERDATA: {
      const SQObjectPtr& d = self._type == OT_TABLE ? _table(self)->_delegate : _userdata(self)->_delegate;
      if (d._type == OT_TABLE) {
        // The delegate is searched as a whole (its own delegates, _get and
        // default methods included) before this table's _get.
        SQObjectPtr dd = d;
        // fetchroot is false here, so a miss in the delegate never reaches the root table.
        if (Get(dd, key, dest, raw, false)) return true;
        if (raw) return false;
        SQObjectPtr mm;
        // A _get that fails counts as a miss, and the search goes on.
        if (GetMetaMethod(self, MT_GET, mm) && CallMetaMethod(mm, self, 1, &key, dest)) return true;
      }
      // A table reaches its default delegate even with no delegate of its own; userdata with no
      // hit have none.
      if (self._type == OT_TABLE && !raw) return _table(_ss->_table_default_delegate)->Get(key, dest);
      return false;
    }
    case OT_INSTANCE: {
      if (raw) return false;
      SQObjectPtr mm;
      // An instance tries _get first, then the instance default delegate.
      if (GetMetaMethod(self, MT_GET, mm) && CallMetaMethod(mm, self, 1, &key, dest)) return true;
      return _table(_ss->_instance_default_delegate)->Get(key, dest);
    }
    case OT_ARRAY: return !raw && _table(_ss->_array_default_delegate)->Get(key, dest);
    case OT_STRING: return !raw && _table(_ss->_string_default_delegate)->Get(key, dest);
    case OT_INTEGER:
    case OT_FLOAT:
    case OT_BOOL: return !raw && _table(_ss->_number_default_delegate)->Get(key, dest);
    case OT_CLOSURE:
    case OT_NATIVECLOSURE: return !raw && _table(_ss->_closure_default_delegate)->Get(key, dest);
    case OT_GENERATOR: return !raw && _table(_ss->_generator_default_delegate)->Get(key, dest);
    case OT_THREAD: return !raw && _table(_ss->_thread_default_delegate)->Get(key, dest);
    case OT_WEAKREF: return !raw && _table(_ss->_weakref_default_delegate)->Get(key, dest);
    default: return false;
  }
}

bool SQVM::Set(const SQObjectPtr& self, const SQObjectPtr& key, const SQObjectPtr& val, bool compound,
               bool fetchroot) {
  // TrySet answers done, error or missing; only a missing key is tried on the root table before
  // the index error.
  switch (TrySet(self, key, val, compound)) {
    case kSetDone: return true;
    case kSetError: return false;
    default: break;
  }
  // An undefined name assigned through the frame's own 'this' is the root table's.
  if (fetchroot && _roottable._type == OT_TABLE && !_calls.empty() && sq_rawequal(self, _stack[_calls.back().base]) &&
      _table(_roottable)->Set(key, val))
    return true;
  RaiseIdxError(key);
  return false;
}

SQVM::SetResult SQVM::TrySet(const SQObjectPtr& self, const SQObjectPtr& key, const SQObjectPtr& val,
                             bool compound) {
  switch (self._type) {
    // A table is tried directly, then its delegate chain through recursive TrySet, then _set.
    case OT_TABLE: {
      if (_table(self)->Set(key, val)) return kSetDone;
      // A slot that exists only in a delegate is set there.
      SQObjectPtr d = _table(self)->_delegate;
      if (d._type == OT_TABLE && TrySet(d, key, val, compound) == kSetDone) return kSetDone;
      [[fallthrough]];
    }
    case OT_USERDATA: {
      SQObjectPtr mm, out;
      SQObjectPtr args[2] = {key, val};
      // A failing _set reads as a missing key.
      if (GetMetaMethod(self, MT_SET, mm) && CallMetaMethod(mm, self, 2, args, out)) return kSetDone;
      return kSetMissing;
    }
    case OT_ARRAY:
      // A numeric key out of range is an error; a non-numeric key is reported as missing.
      if (key._type == OT_INTEGER || key._type == OT_FLOAT) {
        SQInteger idx = sq_tointeger(key);
        SQArray* a = _array(self);
        if (idx < 0 || idx >= a->Size()) {
          RaiseIdxError(key);
          return kSetError;
        }
        a->_values[(size_t)idx] = val;
        return kSetDone;
      }
      return kSetMissing;
    case OT_INSTANCE: {
      SQInstance* in = _instance(self);
      // Field members are written into the instance's value slot. Any other member, such as a
      // method, is not written.
      SQTable::Node* n = in->Class()->FindMember(key);
      if (n) {
        if (sq_member_isfield(_integer(n->val))) {
          in->_values[sq_member_idx(_integer(n->val))] = val;
          return kSetDone;
        }
        if (compound) return kSetDone;  // read-only member: a compound update is ignored
        return kSetMissing;
      }
      SQObjectPtr mm, out;
      SQObjectPtr args[2] = {key, val};
      if (GetMetaMethod(self, MT_SET, mm) && CallMetaMethod(mm, self, 2, args, out)) return kSetDone;
      return kSetMissing;
    }
    case OT_CLASS:
      // On a class, only a compound update of an existing member reports done, and it changes
      // nothing.
      if (compound && _class(self)->FindMember(key)) return kSetDone;
      return kSetMissing;
    default: return kSetMissing;
  }
}

bool SQVM::NewSlot(const SQObjectPtr& self, const SQObjectPtr& key, const SQObjectPtr& val, bool bstatic) {
  // A null key is rejected before any type is looked at.
  if (key._type == OT_NULL) {
    Raise("null cannot be used as index");
    return false;
  }
  switch (self._type) {
    case OT_TABLE: {
      SQTable* t = _table(self);
      // _newslot is consulted only for a key the table does not yet hold; an existing key is
      // overwritten raw.
      if (!t->FindNode(key)) {
        // A failing _newslot reads as none: the slot is added raw.
        SQObjectPtr mm, out;
        SQObjectPtr args[2] = {key, val};
        if (GetMetaMethod(self, MT_NEWSLOT, mm) && CallMetaMethod(mm, self, 2, args, out)) return true;
      }
      t->NewSlot(key, val);
      return true;
    }
    case OT_CLASS: {
      SQClass* c = _class(self);
      // Once a class has been instantiated it is locked, and new members are refused.
      if (c->_locked) {
        Raise("trying to modify a class that has already been instantiated");
        return false;
      }
      c->NewSlot(_ss, key, val, bstatic);
      return true;
    }
    case OT_INSTANCE:
      Raise("class instances do not support the new slot operator");
      return false;
    default:
      Raise(std::string("indexing ") + sq_typename(self) + " with " + sq_typename(key));
      return false;
  }
}

bool SQVM::DeleteSlot(const SQObjectPtr& self, const SQObjectPtr& key, SQObjectPtr& res) {
  switch (self._type) {
    case OT_TABLE:
    case OT_INSTANCE:
    case OT_USERDATA: {
      SQObjectPtr mm;
      // A table without a delegate cannot have _delslot, so the lookup is skipped.
      bool plain = self._type == OT_TABLE && _table(self)->_delegate._type == OT_NULL;
      if (!plain && GetMetaMethod(self, MT_DELSLOT, mm) && CallMetaMethod(mm, self, 1, &key, res)) return true;
      if (self._type != OT_TABLE) {
        Raise("cannot delete a slot from " + std::string(sq_typename(self)));
        return false;
      }
      SQTable* t = _table(self);
      SQTable::Node* n = t->FindNode(key);
      if (!n) {
        RaiseIdxError(key);
        return false;
      }
      // The removed value is handed back in res.
      res = n->val;
      t->RemoveNode(n);
      return true;
    }
    default:
      Raise("attempt to delete a slot from a " + std::string(sq_typename(self)));
      return false;
  }
}

bool SQVM::Clone(const SQObjectPtr& self, SQObjectPtr& target) {
  switch (self._type) {
    case OT_TABLE: {
      // The clone is shallow; _cloned then runs on the clone, with the original as its argument.
      target = SQObjectPtr(_table(self)->Clone());
      SQObjectPtr mm, out;
      // An error inside _cloned is dropped.
      if (GetMetaMethod(target, MT_CLONED, mm)) CallMetaMethod(mm, target, 1, &self, out);
      return true;
    }
    case OT_INSTANCE: {
      target = SQObjectPtr(_instance(self)->Clone());
      SQObjectPtr mm, out;
      if (GetMetaMethod(target, MT_CLONED, mm)) CallMetaMethod(mm, target, 1, &self, out);
      return true;
    }
    case OT_ARRAY: {
      SQArray* a = SQArray::Create(_ss, 0);
      // The array copy shares its elements' references with the source.
      a->_values = _array(self)->_values;
      target = SQObjectPtr(a);
      return true;
    }
    default:
      Raise(std::string("cloning a ") + sq_typename(self));
      return false;
  }
}

static char OpChar(uint8_t op) {
  switch (op) {
    case OP_ADD: return '+';
    case OP_SUB: return '-';
    case OP_MUL: return '*';
    case OP_DIV: return '/';
    case OP_MOD: return '%';
    default: return '?';
  }
}

// Any operator other than the four listed maps to the modulo metamethod.
static SQMetaMethod OpMeta(uint8_t op) {
  switch (op) {
    case OP_ADD: return MT_ADD;
    case OP_SUB: return MT_SUB;
    case OP_MUL: return MT_MUL;
    case OP_DIV: return MT_DIV;
    default: return MT_MODULO;
  }
}

bool SQVM::Arith(uint8_t op, SQObjectPtr& dest, const SQObjectPtr& a, const SQObjectPtr& b) {
  bool an = a._type == OT_INTEGER || a._type == OT_FLOAT;
  bool bn = b._type == OT_INTEGER || b._type == OT_FLOAT;
  if (an && bn) {
    if (a._type == OT_INTEGER && b._type == OT_INTEGER) {
      SQInteger x = _integer(a), y = _integer(b);
      // Integer add, subtract and multiply run on unsigned 32-bit values, so overflow wraps modulo
      // 2^32.
      uint32_t ux = (uint32_t)x, uy = (uint32_t)y;
      switch (op) {
        case OP_ADD: dest = (SQInteger)(ux + uy); return true;
        case OP_SUB: dest = (SQInteger)(ux - uy); return true;
        case OP_MUL: dest = (SQInteger)(ux * uy); return true;
        default:
          if (y == 0) {
            Raise("division by zero");
            return false;
          }
          // A divisor of -1 is handled on its own. The quotient is negation done in unsigned
          // arithmetic, so the minimum integer gives itself back, and the remainder is 0.
          if (y == -1) dest = op == OP_DIV ? (SQInteger)(0u - ux) : 0;
          else dest = op == OP_DIV ? x / y : x % y;
          return true;
      }
    }
    // Once any operand is a float, both are converted and sq_floatresult produces the result.
    SQFloat x = sq_tofloat(a), y = sq_tofloat(b), r;
    switch (op) {
      case OP_ADD: r = x + y; break;
      case OP_SUB: r = x - y; break;
      case OP_MUL: r = x * y; break;
      case OP_DIV: r = x / y; break;
      default: r = (SQFloat)std::fmod(x, y); break;
    }
    dest = sq_floatresult(r, x, y);
    return true;
  }
  // With +, a string on either side makes the operation a concatenation.
  if (op == OP_ADD && (a._type == OT_STRING || b._type == OT_STRING)) return StringCat(a, b, dest);
  // Only the left operand's metamethod is looked up; the right operand is its argument.
  if (a._type == OT_TABLE || a._type == OT_INSTANCE || a._type == OT_USERDATA) {
    SQObjectPtr mm;
    if (GetMetaMethod(a, OpMeta(op), mm)) {
      if (CallMetaMethod(mm, a, 1, &b, dest)) return true;
    }
  }
  Raise(std::string("arith op ") + OpChar(op) + " on between '" + sq_typename(a) + "' and '" + sq_typename(b) + "'");
  return false;
}

bool SQVM::BitOp(uint8_t op, SQObjectPtr& dest, const SQObjectPtr& a, const SQObjectPtr& b) {
  if (a._type == OT_INTEGER && b._type == OT_INTEGER) {
    uint32_t x = (uint32_t)_integer(a), y = (uint32_t)_integer(b);
    switch (op) {
      case OP_BITAND: dest = (SQInteger)(x & y); break;
      case OP_BITOR: dest = (SQInteger)(x | y); break;
      case OP_BITXOR: dest = (SQInteger)(x ^ y); break;
      // Shift counts use their low 5 bits, so 1 << 33 gives 2. OP_SHR shifts the signed value, so
      // -8 gives -4. The default case shifts the unsigned bits, so -8 gives a large positive
      // number.
      case OP_SHL: dest = (SQInteger)(x << (y & 31)); break;
      case OP_SHR: dest = _integer(a) >> (y & 31); break;
      default: dest = (SQInteger)(x >> (y & 31)); break;
    }
    return true;
  }
  Raise(std::string("bitwise op between '") + sq_typename(a) + "' and '" + sq_typename(b) + "'");
  return false;
}

bool SQVM::Unm(const SQObjectPtr& o, SQObjectPtr& res) {
  switch (o._type) {
    // Negation is done in unsigned arithmetic, so the minimum integer negates to itself.
    case OT_INTEGER: res = (SQInteger)(0u - (uint32_t)_integer(o)); return true;
    case OT_FLOAT: res = -_float(o); return true;
    case OT_TABLE:
    case OT_INSTANCE:
    case OT_USERDATA: {
      SQObjectPtr mm;
      if (GetMetaMethod(o, MT_UNM, mm) && CallMetaMethod(mm, o, 0, nullptr, res)) return true;
      break;
    }
    default: break;
  }
  Raise(std::string("attempt to negate a ") + sq_typename(o));
  return false;
}

// Integers and floats compare as exact values (2147483647 is not 2147483647.0).
static SQInteger NumCmp(const SQObject& a, const SQObject& b) {
  // Both sides become doubles. For example, 3 against 2.5 gives 1. A NaN is neither equal nor
  // less, so it gives 1.
  double x = a._type == OT_INTEGER ? (double)_integer(a) : (double)_float(a);
  double y = b._type == OT_INTEGER ? (double)_integer(b) : (double)_float(b);
  return x == y ? 0 : (x < y ? -1 : 1);
}

static bool IsNumeric(const SQObject& o) { return o._type == OT_INTEGER || o._type == OT_FLOAT; }

bool SQVM::IsEqual(const SQObjectPtr& a, const SQObjectPtr& b) {
  // Values of the same type compare raw; an integer and a float compare by numeric value.
  if (a._type == b._type) return sq_rawequal(a, b);
  return IsNumeric(a) && IsNumeric(b) && NumCmp(a, b) == 0;
}

bool SQVM::ObjCmp(const SQObjectPtr& a, const SQObjectPtr& b, SQInteger& res) {
  if (a._type == b._type) {
    if (sq_rawequal(a, b)) {
      res = 0;
      return true;
    }
    switch (a._type) {
      case OT_STRING: {
        SQString* x = _string(a);
        SQString* y = _string(b);
        SQInteger n = std::min(x->_len, y->_len);
        int c = std::memcmp(x->_val, y->_val, (size_t)n);
        // Bytes are compared up to the shorter length, and then length decides; "ab" sorts before
        // "abc".
        res = c != 0 ? (c < 0 ? -1 : 1) : (x->_len < y->_len ? -1 : (x->_len > y->_len ? 1 : 0));
        return true;
      }
      // Raw equality was ruled out above, so equal integers never reach this case.
      case OT_INTEGER: res = _integer(a) < _integer(b) ? -1 : 1; return true;
      // Different bits: -0.0 sorts above 0.0 and NaN above everything.
      case OT_FLOAT: res = _float(a) < _float(b) ? -1 : 1; return true;
      case OT_TABLE:
      case OT_USERDATA:
      case OT_INSTANCE: {
        SQObjectPtr mm, out;
        // A working _cmp must return an integer, and that integer is used as the result as it is,
        // not clamped to -1, 0 or 1.
        if (GetMetaMethod(a, MT_CMP, mm) && CallMetaMethod(mm, a, 1, &b, out)) {
          if (out._type != OT_INTEGER) {
            RaiseCompareError(a, b);
            return false;
          }
          res = _integer(out);
          return true;
        }
        break;  // without a working _cmp, by identity
      }
      default: break;
    }
    // Reference values with no working _cmp are ordered by address; bools are then ordered by
    // value instead.
    res = (uintptr_t)a._unVal.pRefCounted < (uintptr_t)b._unVal.pRefCounted ? -1 : 1;
    if (a._type == OT_BOOL) res = _integer(a) < _integer(b) ? -1 : 1;
    return true;
  }
  // Values of different types compare only as numbers or against null; anything else is an error.
  if (IsNumeric(a) && IsNumeric(b)) {
    res = NumCmp(a, b);
    return true;
  }
  // null sorts below every other type.
  if (a._type == OT_NULL || b._type == OT_NULL) {
    res = a._type == OT_NULL ? -1 : 1;
    return true;
  }
  RaiseCompareError(a, b);
  return false;
}

bool SQVM::Compare(uint8_t op, const SQObjectPtr& a, const SQObjectPtr& b, bool& res) {
  SQInteger r;
  if (!ObjCmp(a, b, r)) return false;
  // Any operator other than the three listed is treated as greater-or-equal.
  switch (op) {
    case OP_LT: res = r < 0; break;
    case OP_LE: res = r <= 0; break;
    case OP_GT: res = r > 0; break;
    default: res = r >= 0; break;
  }
  return true;
}

bool SQVM::ToString(const SQObjectPtr& o, SQObjectPtr& res) {
  switch (o._type) {
    case OT_STRING: res = o; return true;
    case OT_TABLE:
    case OT_INSTANCE:
    case OT_USERDATA: {
      SQObjectPtr mm;
      // The _tostring result is used only when it is a string; otherwise the raw text is used.
      if (GetMetaMethod(o, MT_TOSTRING, mm) && CallMetaMethod(mm, o, 0, nullptr, res) && res._type == OT_STRING)
        return true;
      break;
    }
    default: break;
  }
  std::string s = sq_tostringraw(o);
  res = SQObjectPtr(_ss->Str(s.data(), (SQInteger)s.size()));
  return true;
}

// Text of a value for concatenation without interning numbers first.
static bool QuickText(const SQObject& o, const char*& p, SQInteger& n, char* buf, size_t bufsize) {
  // Strings point straight at their own bytes and numbers at buf, so p stays valid only while o
  // and buf live. Other types report false.
  switch (o._type) {
    case OT_STRING:
      p = _string(o)->_val;
      n = _string(o)->_len;
      return true;
    case OT_INTEGER: n = IntText(buf, bufsize, _integer(o)); p = buf; return true;
    case OT_FLOAT: n = std::snprintf(buf, bufsize, "%g", (double)_float(o)); p = buf; return true;
    default: return false;
  }
}

bool SQVM::AppendInPlace(SQObjectPtr& a, const SQObjectPtr& b) {
  SQString* s = _string(a);
  char buf[64];
  const char* pb;
  SQInteger nb;
  // Appends in place only when a holds the only reference to its string, the string has no weak
  // reference, b is not the same string, b has quick text and the length limit holds. Otherwise it
  // returns false so the caller can copy instead.
  if (s->_uiRef != 1 || s->_weakref || (b._type == OT_STRING && _string(b) == s) ||
      !QuickText(b, pb, nb, buf, sizeof buf) || (int64_t)s->_len + nb > _maxstringlen)
    return false;
  // AppendOwned may return a different string, so the pointer is replaced without touching the
  // reference count.
  a._unVal.pRefCounted = SQString::AppendOwned(s, pb, nb);
  return true;
}

bool SQVM::StringCat(const SQObjectPtr& a, const SQObjectPtr& b, SQObjectPtr& dest) {
  char ba[64], bb[64];
  const char *pa, *pb;
  SQInteger na, nb;
  SQObjectPtr sa, sb;
  // Strings and numbers are used as they are. Any other value goes through ToString, which honours
  // _tostring, and sa or sb keep the result alive while its bytes are used.
  if (!QuickText(a, pa, na, ba, sizeof ba)) {
    if (!ToString(a, sa)) return false;
    pa = _string(sa)->_val;
    na = _string(sa)->_len;
  }
  if (!QuickText(b, pb, nb, bb, sizeof bb)) {
    if (!ToString(b, sb)) return false;
    pb = _string(sb)->_val;
    nb = _string(sb)->_len;
  }
  // The lengths are added as 64-bit values so the sum cannot overflow before the check.
  if ((int64_t)na + nb > _maxstringlen) {
    Raise("string too long");
    return false;
  }
  dest = SQObjectPtr(SQString::Concat(_ss, pa, na, pb, nb));
  return true;
}

bool SQVM::TypeOf(const SQObjectPtr& o, SQObjectPtr& res) {
  if (o._type == OT_TABLE || o._type == OT_INSTANCE || o._type == OT_USERDATA) {
    SQObjectPtr mm;
    // A _typeof result of any type is accepted; otherwise the type's name is interned.
    if (GetMetaMethod(o, MT_TYPEOF, mm) && CallMetaMethod(mm, o, 0, nullptr, res)) return true;
  }
  res = SQObjectPtr(_ss->Str(sq_typename(o)));
  return true;
}

bool SQVM::BadIterator(SQInteger idx) {
  // Returns false so callers can return its result directly.
  Raise("foreach iterator out of range (" + std::to_string(idx) + ")");
  return false;
}

bool SQVM::FOREACH(SQObjectPtr& o, SQObjectPtr& iter, SQObjectPtr& key, SQObjectPtr& val, bool& done) {
  done = false;
  switch (o._type) {
    case OT_TABLE: {
      // The iterator holds the table's next position; a non-integer, such as null at the start,
      // means 0. Next returns a negative value when it is done.
      SQInteger idx = iter._type == OT_INTEGER ? _integer(iter) : 0;
      SQInteger n = _table(o)->Next(idx, key, val);
      if (n < 0) {
        done = true;
        return true;
      }
      val = sq_deref_weak(val);
      iter = SQObjectPtr(n);
      return true;
    }
    case OT_ARRAY: {
      SQInteger idx = iter._type == OT_INTEGER ? _integer(iter) : 0;
      // Compiled code never makes the iterator negative; a loaded closure can.
      if (idx < 0) return BadIterator(idx);
      if (idx >= _array(o)->Size()) {
        done = true;
        return true;
      }
      // Arrays and strings yield the index as key and advance the iterator by one.
      key = SQObjectPtr(idx);
      val = sq_deref_weak(_array(o)->_values[(size_t)idx]);
      iter = SQObjectPtr(idx + 1);
      return true;
    }
    case OT_STRING: {
      SQInteger idx = iter._type == OT_INTEGER ? _integer(iter) : 0;
      if (idx < 0) return BadIterator(idx);
      if (idx >= _string(o)->_len) {
        done = true;
        return true;
      }
      key = SQObjectPtr(idx);
      // Characters are yielded as signed bytes, as string indexing does.
      val = SQObjectPtr((SQInteger)(signed char)_string(o)->_val[idx]);
      iter = SQObjectPtr(idx + 1);
      return true;
    }
    case OT_CLASS: {
      SQInteger idx = iter._type == OT_INTEGER ? _integer(iter) : 0;
      // Classes iterate their members the way tables do, from a position returned by Next.
      SQInteger n = _class(o)->Next(idx, key, val);
      if (n < 0) {
        done = true;
        return true;
      }
      iter = SQObjectPtr(n);
      return true;
    }
    case OT_INSTANCE:
    case OT_USERDATA: {
      SQObjectPtr mm;
      // _nexti gets the previous index and returns the next one; null ends the loop.
      if (GetMetaMethod(o, MT_NEXTI, mm)) {
        SQObjectPtr next;
        if (!CallMetaMethod(mm, o, 1, &iter, next)) {
          Raise("_nexti failed");
          return false;
        }
        if (next._type == OT_NULL) {
          done = true;
          return true;
        }
        // The index is the loop's key even when reading its value fails.
        key = next;
        iter = next;
        SQObjectPtr v;
        // The value is read with a plain Get, without the root table fallback.
        if (!Get(o, next, v, false, false)) {
          Raise("_nexti returned an invalid idx");
          return false;
        }
        val = v;
        return true;
      }
      // An instance or userdata without _nexti cannot be iterated.
      Raise("_nexti failed");
      return false;
    }
    default: Raise(std::string("cannot iterate ") + sq_typename(o)); return false;
  }
}

bool SQVM::NewClass(SQClass* base, const SQObjectPtr& attrs, SQObjectPtr& out) {
  SQClass* c = sq_new<SQClass>(_ss->_alloc, _ss, base);
  out = SQObjectPtr(c);
  if (attrs._type != OT_NULL) c->_attributes = attrs;
  // The base's _inherited runs with the new class as 'this' and the attributes as its argument.
  if (base && base->_metamethods[MT_INHERITED]._type != OT_NULL) {
    // An error inside _inherited is dropped: the class is made anyway.
    SQObjectPtr r;
    CallMetaMethod(base->_metamethods[MT_INHERITED], out, 1, &attrs, r);
  }
  return true;
}

bool SQVM::ClassNewMember(SQClass* c, const SQObjectPtr& key, const SQObjectPtr& val, const SQObjectPtr& attrs,
                          bool bstatic) {
  if (c->_metamethods[MT_NEWMEMBER]._type != OT_NULL) {
    // _newmember adds the member itself; when it fails, the error is dropped
    // and the member goes in unchanged.
    SQObjectPtr args[3] = {key, val, attrs}, r;
    if (CallMetaMethod(c->_metamethods[MT_NEWMEMBER], SQObjectPtr(c), 3, args, r)) return true;
  }
  // The null key check is reached only when no _newmember handled the member.
  if (key._type == OT_NULL) {
    Raise("null cannot be used as index");
    return false;
  }
  c->NewSlot(_ss, key, val, bstatic);
  // Attributes are attached after the member exists.
  if (attrs._type != OT_NULL) c->SetAttributes(key, attrs);
  return true;
}

bool SQVM::CreateClassInstance(SQClass* c, SQObjectPtr& inst, SQObjectPtr& ctor) {
  inst = SQObjectPtr(c->CreateInstance());
  // A negative index means the class has no constructor, and ctor is left as it was; this never
  // fails.
  if (c->_constructoridx >= 0) ctor = c->_methods[(size_t)c->_constructoridx].val;
  return true;
}
