// sqobject.cpp - releasing objects, weak references, classes and instances.
#include "sqobject.h"

#include <cstdlib>

#include "sqclass.h"
#include "sqfuncproto.h"
#include "sqstate.h"
#include "sqvm.h"

// Releases are queued while another release runs, so freeing a long chain of
// objects never recurses deeply. The queue is linked through the objects
// themselves: a release must not need memory. One list for the process, not
// per VM: it is empty whenever no release runs, and a per-VM list would carry
// the VM into every reference drop.
static bool g_releasing = false;
// Head of the deferred releases, linked through _nextrelease; newest first.
static SQRefCounted* g_pending = nullptr;

void sq_releaseref(SQRefCounted* r) {
  if (g_releasing) {
    // Its weak reference lets go now, as the destructor would, to free the
    // field for the link.
    if (r->_weakref) {
      r->_weakref->_obj._type = OT_NULL;
      r->_weakref->_obj._unVal.pRefCounted = nullptr;
    }
    r->_nextrelease = g_pending;
    g_pending = r;
    return;
  }
  g_releasing = true;
  r->Release();
  // Objects freed during these releases are pushed onto g_pending and drained by this same loop.
  while (g_pending) {
    SQRefCounted* p = g_pending;
    g_pending = p->_nextrelease;
    // The link shared the weak-reference field, so it is cleared before Release, or the destructor
    // would read the link as a weak reference.
    p->_weakref = nullptr;
    p->Release();
  }
  g_releasing = false;
}

SQRefCounted::~SQRefCounted() {
  // A live weak reference is turned to null, so its holders see null once the object is gone.
  if (_weakref) {
    _weakref->_obj._type = OT_NULL;
    _weakref->_obj._unVal.pRefCounted = nullptr;
  }
}

SQWeakRef::~SQWeakRef() {
  // Unlinks from its target so the target does not later write into this freed weak reference.
  if (ISREFCOUNTED(_obj._type)) _obj._unVal.pRefCounted->_weakref = nullptr;
}

void SQWeakRef::Release() { sq_delete(_ss->_alloc, this); }

SQWeakRef* sq_getweakref(SQSharedState* ss, SQRefCounted* r, SQObjectType t) {
  // One weak reference per object at most: made on first request, then shared.
  if (!r->_weakref) {
    r->_weakref = sq_new<SQWeakRef>(ss->_alloc, ss);
    r->_weakref->_obj._type = t;
    r->_weakref->_obj._unVal.pRefCounted = r;
  }
  return r->_weakref;
}

SQCollectable::SQCollectable(SQSharedState* ss) : _ss(ss) {
  // An object built with a shared state joins the front of its doubly linked _gcchain; with a null
  // state it stays off the chain.
  if (ss) {
    _gcnext = ss->_gcchain;
    if (_gcnext) _gcnext->_gcprev = this;
    ss->_gcchain = this;
  }
}

SQCollectable::~SQCollectable() {
  if (_ss) {
    // An object without _gcprev is the chain's head, so the head moves on.
    if (_gcprev) _gcprev->_gcnext = _gcnext;
    else _ss->_gcchain = _gcnext;
    if (_gcnext) _gcnext->_gcprev = _gcprev;
  }
}

SQObjectPtr::SQObjectPtr(SQString* s) : SQObjectPtr(OT_STRING, s) {}
SQObjectPtr::SQObjectPtr(SQTable* t) : SQObjectPtr(OT_TABLE, t) {}
SQObjectPtr::SQObjectPtr(SQArray* a) : SQObjectPtr(OT_ARRAY, a) {}
SQObjectPtr::SQObjectPtr(SQClosure* c) : SQObjectPtr(OT_CLOSURE, c) {}
SQObjectPtr::SQObjectPtr(SQNativeClosure* c) : SQObjectPtr(OT_NATIVECLOSURE, c) {}
SQObjectPtr::SQObjectPtr(SQGenerator* g) : SQObjectPtr(OT_GENERATOR, g) {}
SQObjectPtr::SQObjectPtr(SQClass* c) : SQObjectPtr(OT_CLASS, c) {}
SQObjectPtr::SQObjectPtr(SQInstance* i) : SQObjectPtr(OT_INSTANCE, i) {}
SQObjectPtr::SQObjectPtr(SQUserData* u) : SQObjectPtr(OT_USERDATA, u) {}
SQObjectPtr::SQObjectPtr(SQWeakRef* w) : SQObjectPtr(OT_WEAKREF, w) {}
SQObjectPtr::SQObjectPtr(SQFunctionProto* f) : SQObjectPtr(OT_FUNCPROTO, f) {}
SQObjectPtr::SQObjectPtr(SQVM* v) : SQObjectPtr(OT_THREAD, v) {}

// Only null, integer or bool zero and float zero are false; every other type is true.
bool sq_isfalse(const SQObject& o) {
  switch (o._type) {
    case OT_NULL: return true;
    case OT_INTEGER:
    case OT_BOOL: return o._unVal.nInteger == 0;
    case OT_FLOAT: return o._unVal.fFloat == 0.0f;
    default: return false;
  }
}

const char* sq_typename(SQObjectType t) {
  switch (t) {
    case OT_NULL: return "null";
    case OT_INTEGER: return "integer";
    case OT_FLOAT: return "float";
    case OT_BOOL: return "bool";
    case OT_STRING: return "string";
    case OT_TABLE: return "table";
    case OT_ARRAY: return "array";
    case OT_USERDATA: return "userdata";
    // Script closures, native closures and prototypes all report "function".
    case OT_CLOSURE: return "function";
    case OT_NATIVECLOSURE: return "function";
    case OT_GENERATOR: return "generator";
    case OT_USERPOINTER: return "userpointer";
    case OT_THREAD: return "thread";
    case OT_FUNCPROTO: return "function";
    case OT_CLASS: return "class";
    case OT_INSTANCE: return "instance";
    case OT_WEAKREF: return "weakref";
    default: return "unknown";
  }
}

const char* sq_typename(const SQObject& o) { return sq_typename(o._type); }

// A weak reference resolves to its target, null once that is gone; other values pass through.
SQObjectPtr sq_deref_weak(const SQObject& o) {
  if (o._type == OT_WEAKREF) return SQObjectPtr(_weakref(o)->_obj);
  return SQObjectPtr(o);
}

// The bytes of user data and of an instance's user data start zeroed.
static unsigned char* ZeroedBlock(SQSharedState* ss, SQInteger size) {
  // Sizes of zero or less take one byte, the same size used when the block is freed.
  return static_cast<unsigned char*>(ss->_alloc.Zalloc((size_t)(size > 0 ? size : 1)));
}

SQUserData::SQUserData(SQSharedState* ss, SQInteger size) : SQCollectable(ss), _size(size) {
  _data = ZeroedBlock(ss, size);
}

SQUserData::~SQUserData() {
  // The release hook sees the data before the block is freed.
  if (_hook) _hook(_data, _size);
  _ss->_alloc.Free(_data, (size_t)(_size > 0 ? _size : 1));
}

void SQUserData::Release() { sq_delete(_ss->_alloc, this); }

// ---- classes ----

SQClass::SQClass(SQSharedState* ss, SQClass* base)
    : SQCollectable(ss),
      _defaultvalues(SQStlAlloc<SQClassMember>(&ss->_alloc)),
      _methods(SQStlAlloc<SQClassMember>(&ss->_alloc)),
      _staticflags(SQStlAlloc<bool>(&ss->_alloc)) {
  // A derived class starts from a copy of its base's member table.
  _members = base ? base->_members->Clone() : SQTable::Create(ss, 0);
  // The member table is counted through _uiRef and released when the last holder drops it.
  _members->_uiRef++;
  if (base) {
    _base = SQObjectPtr(base);
    // The base's member vectors are copied, so changes to the derived class leave the base
    // untouched.
    _defaultvalues = base->_defaultvalues;
    _methods = base->_methods;
    _staticflags = base->_staticflags;
    for (int i = 0; i < MT_LAST; i++) _metamethods[i] = base->_metamethods[i];
    // The type tag is not inherited, unlike the user-data size, constructor index and release
    // hook.
    _typetag = nullptr;
    _udsize = base->_udsize;
    _constructoridx = base->_constructoridx;
    _hook = base->_hook;
  }
}

SQClass::~SQClass() {
  Clear();
  if (--_members->_uiRef == 0) sq_releaseref(_members);
}

void SQClass::Release() { sq_delete(_ss->_alloc, this); }

void SQClass::Clear() {
  _members->Clear();
  sq_freevec(_defaultvalues);
  sq_freevec(_methods);
  for (auto& m : _metamethods) m.Null();
  _attributes.Null();
  _base.Null();
}

// Hands every object reference the class holds, members and their attributes included, to f.
void SQClass::Traverse(void (*f)(SQObject&, void*), void* ud) {
  _members->Traverse(f, ud);
  for (auto& m : _defaultvalues) {
    f(m.val, ud);
    f(m.attrs, ud);
  }
  for (auto& m : _methods) {
    f(m.val, ud);
    f(m.attrs, ud);
  }
  for (auto& m : _metamethods) f(m, ud);
  f(_attributes, ud);
  f(_base, ud);
}

static bool IsMethodValue(const SQObject& v) { return v._type == OT_CLOSURE || v._type == OT_NATIVECLOSURE; }

bool SQClass::NewSlot(SQSharedState* ss, const SQObject& key, const SQObject& val, bool bstatic) {
  // A metamethod is not a member: it only sets the class's hook.
  SQObjectPtr mt;
  // Only a function value under a name in the metamethod map becomes a metamethod; the map gives
  // its slot.
  if (key._type == OT_STRING && IsMethodValue(val) && ss->_metamethodsmap->Get(key, mt)) {
    _metamethods[_integer(mt)] = val;
    return true;
  }
  // _members maps each name to a tagged integer: slot index shifted left by 2, with MEMBER_METHOD
  // or MEMBER_FIELD in the low bits. Example: method slot 2 is stored as (2 << 2) | MEMBER_METHOD.
  SQTable::Node* n = _members->FindNode(key);
  // A static member is stored as a method even when its value is not a function.
  bool method = bstatic || IsMethodValue(val);
  if (n) {
    SQInteger m = _integer(n->val);
    SQInteger idx = sq_member_idx(m);
    // Redeclaring with the same kind overwrites the slot in place; the static flag can be set this
    // way but never cleared.
    if (sq_member_isfield(m)) {
      if (!method) {
        _defaultvalues[idx].val = val;
        return true;
      }
    } else if (method) {
      _methods[idx].val = val;
      _staticflags[idx] = bstatic || _staticflags[idx];
      goto meta;
    }
    // The kind changed: add a fresh slot of the new kind (the old one stays unused).
  }
  if (method) {
    SQInteger idx = (SQInteger)_methods.size();
    _methods.push_back({SQObjectPtr(val), SQObjectPtr()});
    _staticflags.push_back(bstatic);
    _members->NewSlot(key, SQObjectPtr((SQInteger)((idx << 2) | MEMBER_METHOD)));
  } else {
    SQInteger idx = (SQInteger)_defaultvalues.size();
    _defaultvalues.push_back({SQObjectPtr(val), SQObjectPtr()});
    _members->NewSlot(key, SQObjectPtr((SQInteger)((idx << 2) | MEMBER_FIELD)));
    // Fields return here; only methods go on to the constructor check.
    return true;
  }
meta:
  if (key._type == OT_STRING && IsMethodValue(val)) {
    // The names are compared by SQString pointer, not by text.
    if (_string(key) == _string(ss->_constructoridx)) {
      SQTable::Node* cn = _members->FindNode(key);
      // _constructoridx takes the constructor's method slot, read back from the member table.
      _constructoridx = sq_member_idx(_integer(cn->val));
    }
  }
  return true;
}

bool SQClass::Get(const SQObject& key, SQObjectPtr& val) const {
  SQTable::Node* n = _members->FindNode(key);
  if (!n) return false;
  SQInteger m = _integer(n->val);
  const SQObjectPtr& v = sq_member_isfield(m) ? _defaultvalues[sq_member_idx(m)].val : _methods[sq_member_idx(m)].val;
  // Weak references held in a member are resolved on read.
  val = sq_deref_weak(v);
  return true;
}

bool SQClass::GetAttributes(const SQObject& key, SQObjectPtr& out) const {
  SQTable::Node* n = _members->FindNode(key);
  if (!n) return false;
  SQInteger m = _integer(n->val);
  out = sq_member_isfield(m) ? _defaultvalues[sq_member_idx(m)].attrs : _methods[sq_member_idx(m)].attrs;
  return true;
}

bool SQClass::SetAttributes(const SQObject& key, const SQObject& val) {
  SQTable::Node* n = _members->FindNode(key);
  if (!n) return false;
  SQInteger m = _integer(n->val);
  (sq_member_isfield(m) ? _defaultvalues[sq_member_idx(m)].attrs : _methods[sq_member_idx(m)].attrs) = val;
  return true;
}

SQInteger SQClass::Next(SQInteger idx, SQObjectPtr& key, SQObjectPtr& val) const {
  SQObjectPtr m;
  // A negative result ends iteration; otherwise the tagged index is swapped for the member's
  // value.
  SQInteger r = _members->Next(idx, key, m);
  if (r < 0) return r;
  SQInteger mi = _integer(m);
  val = sq_member_isfield(mi) ? _defaultvalues[sq_member_idx(mi)].val : _methods[sq_member_idx(mi)].val;
  return r;
}

SQInstance* SQClass::CreateInstance() {
  // Creating an instance sets _locked on the class.
  _locked = true;
  return sq_new<SQInstance>(_ss->_alloc, _ss, this);
}

SQInstance::SQInstance(SQSharedState* ss, SQClass* c)
    : SQCollectable(ss), _classobj(c), _values(SQStlAlloc<SQObjectPtr>(&ss->_alloc)) {
  _values.reserve(c->_defaultvalues.size());
  // Each instance starts with a copy of the default field values, in _defaultvalues order.
  for (auto& m : c->_defaultvalues) _values.push_back(m.val);
  _hook = c->_hook;
  if (c->_udsize > 0) {
    // The user-data block starts zeroed and _userpointer points at it.
    _uddata = ZeroedBlock(ss, c->_udsize);
    _udsize = c->_udsize;
    _userpointer = _uddata;
  }
}

SQInstance::~SQInstance() {
  // Finalize runs before Clear, so the hook can still read the class's user-data size.
  Finalize();
  Clear();
  if (_uddata) _ss->_alloc.Free(_uddata, (size_t)_udsize);
}

void SQInstance::Release() { sq_delete(_ss->_alloc, this); }

void SQInstance::Finalize() {
  if (_hook) {
    SQRELEASEHOOK h = _hook;
    // The hook is cleared before the call, so it runs at most once.
    _hook = nullptr;
    // Once the class reference is gone the hook gets size 0.
    h(_userpointer, _classobj._type == OT_CLASS ? Class()->_udsize : 0);
  }
}

void SQInstance::Clear() {
  sq_freevec(_values);
  _classobj.Null();
}

void SQInstance::Traverse(void (*f)(SQObject&, void*), void* ud) {
  f(_classobj, ud);
  for (auto& v : _values) f(v, ud);
}

bool SQInstance::Get(const SQObject& key, SQObjectPtr& val) const {
  if (_classobj._type != OT_CLASS) return false;
  SQTable::Node* n = Class()->_members->FindNode(key);
  if (!n) return false;
  SQInteger m = _integer(n->val);
  // Fields come from the instance's own values, methods from the class.
  const SQObjectPtr& v = sq_member_isfield(m) ? _values[sq_member_idx(m)] : Class()->_methods[sq_member_idx(m)].val;
  val = sq_deref_weak(v);
  return true;
}

bool SQInstance::Set(const SQObject& key, const SQObject& val) {
  if (_classobj._type != OT_CLASS) return false;
  SQTable::Node* n = Class()->_members->FindNode(key);
  if (!n) return false;
  SQInteger m = _integer(n->val);
  // Only fields can be set; methods and unknown keys give false.
  if (!sq_member_isfield(m)) return false;
  _values[sq_member_idx(m)] = val;
  return true;
}

bool SQInstance::InstanceOf(SQClass* c) const {
  // Walks the class and its bases, so an instance counts as an instance of every ancestor.
  for (SQClass* p = _classobj._type == OT_CLASS ? Class() : nullptr; p; p = p->Base())
    if (p == c) return true;
  return false;
}

SQInstance* SQInstance::Clone() const {
  SQInstance* i = sq_new<SQInstance>(_ss->_alloc, _ss, Class());
  // Field values are copied but not the hook; the user-data block made by the constructor stays
  // zeroed, not copied.
  i->_values = _values;
  i->_hook = nullptr;
  return i;
}
