// sqobject.h - tagged values, reference counting and the base of every heap object.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "sqmem.h"
#include "squirrel.h"

struct SQSharedState;
struct SQString;
struct SQTable;
struct SQArray;
struct SQClosure;
struct SQNativeClosure;
struct SQGenerator;
struct SQClass;
struct SQInstance;
struct SQUserData;
struct SQWeakRef;
struct SQFunctionProto;
struct SQObjectPtr;

// Every heap value. Objects whose count drops to zero are freed through
// sq_releaseref, which flattens nested releases so long chains cannot
// overflow the C stack.
struct SQRefCounted {
  union {
    SQWeakRef* _weakref = nullptr;
    // Once the count is zero and a release is under way: the next object
    // waiting for its release (queued without allocating, so memory running
    // out cannot stop a release).
    SQRefCounted* _nextrelease;
  };
  SQUnsignedInteger _uiRef = 0;  // last: a derived object's fields may share its padding
  virtual ~SQRefCounted();
  SQRefCounted() = default;
  SQRefCounted(const SQRefCounted&) = delete;
  SQRefCounted& operator=(const SQRefCounted&) = delete;
  // Destroys the object and gives its memory back to its VM's allocator.
  virtual void Release() = 0;
};

void sq_releaseref(SQRefCounted* r);

// Objects that can take part in reference cycles; they are linked into the
// shared state so the cycle collector and sq_close can reach them.
struct SQCollectable : SQRefCounted {
  SQCollectable* _gcnext = nullptr;
  SQCollectable* _gcprev = nullptr;
  SQSharedState* _ss = nullptr;
  SQInteger _gcref = 0;  // scratch for the collector
  bool _gcmark = false;
  explicit SQCollectable(SQSharedState* ss);
  ~SQCollectable() override;
  // Calls f on every value this object holds.
  virtual void Traverse(void (*f)(SQObject&, void*), void* ud) = 0;
  // Drops every held value (breaks cycles).
  virtual void Clear() = 0;
};

inline void sq_addref_raw(const SQObject& o) {
  if (ISREFCOUNTED(o._type)) o._unVal.pRefCounted->_uiRef++;
}
inline void sq_decref_raw(const SQObject& o) {
  if (ISREFCOUNTED(o._type) && --o._unVal.pRefCounted->_uiRef == 0) sq_releaseref(o._unVal.pRefCounted);
}

// An owning value.
struct SQObjectPtr : SQObject {
  SQObjectPtr() {
    _type = OT_NULL;
    _unVal.pRefCounted = nullptr;
  }
  SQObjectPtr(const SQObjectPtr& o) {
    _type = o._type;
    _unVal = o._unVal;
    sq_addref_raw(*this);
  }
  SQObjectPtr(SQObjectPtr&& o) noexcept {
    _type = o._type;
    _unVal = o._unVal;
    o._type = OT_NULL;
    o._unVal.pRefCounted = nullptr;
  }
  explicit SQObjectPtr(const SQObject& o) {
    _type = o._type;
    _unVal = o._unVal;
    sq_addref_raw(*this);
  }
  SQObjectPtr(SQObjectType t, SQRefCounted* r) {
    _type = t;
    _unVal.pRefCounted = r;
    r->_uiRef++;
  }
  explicit SQObjectPtr(SQInteger i) {
    _unVal.pRefCounted = nullptr;
    _type = OT_INTEGER;
    _unVal.nInteger = i;
  }
  explicit SQObjectPtr(SQFloat f) {
    _unVal.pRefCounted = nullptr;
    _type = OT_FLOAT;
    _unVal.fFloat = f;
  }
  explicit SQObjectPtr(bool b) {
    _unVal.pRefCounted = nullptr;
    _type = OT_BOOL;
    _unVal.nInteger = b ? 1 : 0;
  }
  explicit SQObjectPtr(SQUserPointer p) {
    _type = OT_USERPOINTER;
    _unVal.pUserPointer = p;
  }
  SQObjectPtr(SQString* s);
  SQObjectPtr(SQTable* t);
  SQObjectPtr(SQArray* a);
  SQObjectPtr(SQClosure* c);
  SQObjectPtr(SQNativeClosure* c);
  SQObjectPtr(SQGenerator* g);
  SQObjectPtr(SQClass* c);
  SQObjectPtr(SQInstance* i);
  SQObjectPtr(SQUserData* u);
  SQObjectPtr(SQWeakRef* w);
  SQObjectPtr(SQFunctionProto* f);
  SQObjectPtr(SQVM* v);
  ~SQObjectPtr() { sq_decref_raw(*this); }
  SQObjectPtr& operator=(const SQObjectPtr& o) {
    SQObject old = *this;
    _type = o._type;
    _unVal = o._unVal;
    sq_addref_raw(*this);
    sq_decref_raw(old);
    return *this;
  }
  SQObjectPtr& operator=(SQObjectPtr&& o) noexcept {
    if (this != &o) {
      SQObject old = *this;
      _type = o._type;
      _unVal = o._unVal;
      o._type = OT_NULL;
      o._unVal.pRefCounted = nullptr;
      sq_decref_raw(old);
    }
    return *this;
  }
  SQObjectPtr& operator=(const SQObject& o) {
    SQObject old = *this;
    _type = o._type;
    _unVal = o._unVal;
    sq_addref_raw(*this);
    sq_decref_raw(old);
    return *this;
  }
  SQObjectPtr& operator=(SQInteger i) {
    SQObject old = *this;
    _unVal.pRefCounted = nullptr;
    _type = OT_INTEGER;
    _unVal.nInteger = i;
    sq_decref_raw(old);
    return *this;
  }
  SQObjectPtr& operator=(SQFloat f) {
    SQObject old = *this;
    _unVal.pRefCounted = nullptr;
    _type = OT_FLOAT;
    _unVal.fFloat = f;
    sq_decref_raw(old);
    return *this;
  }
  void Null() {
    SQObject old = *this;
    _type = OT_NULL;
    _unVal.pRefCounted = nullptr;
    sq_decref_raw(old);
  }
};

template <class T>
using SQVec = std::vector<T, SQStlAlloc<T>>;
using SQObjectPtrVec = SQVec<SQObjectPtr>;

// Empties v and gives its block back.
template <class V>
void sq_freevec(V& v) {
  V(v.get_allocator()).swap(v);
}

#define sq_type_of(o) ((o)._type)
#define _integer(o) ((o)._unVal.nInteger)
#define _float(o) ((o)._unVal.fFloat)
#define _rawref(o) ((o)._unVal.pRefCounted)
#define _string(o) (static_cast<SQString*>((o)._unVal.pRefCounted))
#define _table(o) (static_cast<SQTable*>((o)._unVal.pRefCounted))
#define _array(o) (static_cast<SQArray*>((o)._unVal.pRefCounted))
#define _closure(o) (static_cast<SQClosure*>((o)._unVal.pRefCounted))
#define _nativeclosure(o) (static_cast<SQNativeClosure*>((o)._unVal.pRefCounted))
#define _generator(o) (static_cast<SQGenerator*>((o)._unVal.pRefCounted))
#define _class(o) (static_cast<SQClass*>((o)._unVal.pRefCounted))
#define _instance(o) (static_cast<SQInstance*>((o)._unVal.pRefCounted))
#define _userdata(o) (static_cast<SQUserData*>((o)._unVal.pRefCounted))
#define _weakref(o) (static_cast<SQWeakRef*>((o)._unVal.pRefCounted))
#define _funcproto(o) (static_cast<SQFunctionProto*>((o)._unVal.pRefCounted))
#define _thread(o) (static_cast<SQVM*>((o)._unVal.pRefCounted))
#define _userpointer(o) ((o)._unVal.pUserPointer)

inline SQFloat sq_tofloat(const SQObject& o) {
  return o._type == OT_INTEGER ? (SQFloat)o._unVal.nInteger : o._unVal.fFloat;
}
inline SQInteger sq_tointeger(const SQObject& o) {
  if (o._type == OT_INTEGER) return o._unVal.nInteger;
  SQFloat f = o._unVal.fFloat;
  // Out of range (and NaN) gives INT32_MIN, as the x86 conversion does,
  // instead of undefined behaviour.
  if (!(f >= -2147483648.0f && f < 2147483648.0f)) return INT32_MIN;
  return (SQInteger)f;
}

// The NaN an x87 unit gives for an operation on two NaNs (SSE and the
// compiler's operand order would pick either): the larger payload, on a tie
// the positive one. Scripts see the sign when a NaN is printed.
inline SQFloat sq_floatresult(SQFloat r, SQFloat x, SQFloat y) {
  if (r == r || x == x || y == y) return r;
  uint32_t a, b;
  std::memcpy(&a, &x, sizeof a);
  std::memcpy(&b, &y, sizeof b);
  uint32_t pa = a & 0x7fffffu, pb = b & 0x7fffffu;
  uint32_t bits = (pa > pb ? a : pb > pa ? b : a & b) | 0x400000u;
  std::memcpy(&r, &bits, sizeof r);
  return r;
}
// The quiet NaN an x87 unit stores for an invalid operation.
inline SQFloat sq_defaultnan() {
  uint32_t bits = 0xffc00000u;
  SQFloat f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// Same type and same raw payload (identity for heap values, bits for numbers).
inline bool sq_rawequal(const SQObject& a, const SQObject& b) {
  if (a._type != b._type) return false;
  switch (a._type) {
    case OT_NULL: return true;
    case OT_INTEGER:
    case OT_BOOL:
    case OT_FLOAT: return a._unVal.nInteger == b._unVal.nInteger;
    default: return a._unVal.pRefCounted == b._unVal.pRefCounted;
  }
}

bool sq_isfalse(const SQObject& o);
const char* sq_typename(SQObjectType t);
const char* sq_typename(const SQObject& o);  // honours no metamethod

// A weak reference: holds its target without owning it; cleared when the target dies.
struct SQWeakRef : SQRefCounted {
  SQObject _obj;
  SQSharedState* _ss;
  explicit SQWeakRef(SQSharedState* ss) : _ss(ss) {}
  ~SQWeakRef() override;
  void Release() override;
};

SQWeakRef* sq_getweakref(SQSharedState* ss, SQRefCounted* r, SQObjectType t);

// A user data block with an optional delegate and type tag.
struct SQUserData : SQCollectable {
  SQObjectPtr _delegate;
  SQUserPointer _typetag = nullptr;
  SQRELEASEHOOK _hook = nullptr;
  SQInteger _size = 0;
  unsigned char* _data = nullptr;
  SQUserData(SQSharedState* ss, SQInteger size);
  ~SQUserData() override;
  void Release() override;
  void Traverse(void (*f)(SQObject&, void*), void* ud) override { f(_delegate, ud); }
  void Clear() override { _delegate.Null(); }
};
