// sqclass.h - classes and their instances.
#pragma once

#include "sqobject.h"
#include "sqtable.h"

// These values index _metamethods below, and MT_LAST, the last entry, is their count and sizes
// that array.
enum SQMetaMethod {
  MT_ADD, MT_SUB, MT_MUL, MT_DIV, MT_UNM, MT_MODULO, MT_SET, MT_GET, MT_TYPEOF, MT_NEXTI, MT_CMP,
  MT_CALL, MT_CLONED, MT_NEWSLOT, MT_DELSLOT, MT_TOSTRING, MT_NEWMEMBER, MT_INHERITED, MT_LAST
};

struct SQClassMember {
  SQObjectPtr val;
  SQObjectPtr attrs;
};

// Member index encoding in SQClass::_members: (idx << 2) | kind.
enum { MEMBER_FIELD = 1, MEMBER_METHOD = 2 };
// Two low bits hold the kind and the rest the index: for example (3 << 2) | MEMBER_METHOD is 14,
// giving index 3, and 14 & 3 is 2, so it is not a field.
inline SQInteger sq_member_idx(SQInteger m) { return m >> 2; }
inline bool sq_member_isfield(SQInteger m) { return (m & 3) == MEMBER_FIELD; }

struct SQClass : SQCollectable {
  SQObjectPtr _base;
  SQTable* _members;
  SQVec<SQClassMember> _defaultvalues;
  SQVec<SQClassMember> _methods;
  SQVec<bool> _staticflags;  // per method slot
  SQObjectPtr _metamethods[MT_LAST];
  SQObjectPtr _attributes;
  // sq_settypetag writes this in ClassBinder, and sq_getinstanceup compares it, so a SquatClass
  // method or constructor fails on an instance of another bound class.
  SQUserPointer _typetag = nullptr;
  SQRELEASEHOOK _hook = nullptr;
  SQInteger _udsize = 0;
  SQInteger _constructoridx = -1;
  bool _locked = false;

  SQClass(SQSharedState* ss, SQClass* base);
  ~SQClass() override;
  void Release() override;
  SQClass* Base() const { return _base._type == OT_CLASS ? _class(_base) : nullptr; }
  // Adds or replaces a member.
  bool NewSlot(SQSharedState* ss, const SQObject& key, const SQObject& val, bool bstatic);
  bool Get(const SQObject& key, SQObjectPtr& val) const;
  SQTable::Node* FindMember(const SQObject& key) const { return _members->FindNode(key); }
  bool GetAttributes(const SQObject& key, SQObjectPtr& out) const;
  bool SetAttributes(const SQObject& key, const SQObject& val);
  SQInstance* CreateInstance();
  SQInteger Next(SQInteger idx, SQObjectPtr& key, SQObjectPtr& val) const;
  void Traverse(void (*f)(SQObject&, void*), void* ud) override;
  void Clear() override;
};

struct SQInstance : SQCollectable {
  SQObjectPtr _classobj;
  // attach_new_object fills these through sq_setinstanceup and sq_setreleasehook, and release_hook
  // then deletes the engine object when the instance is freed.
  SQUserPointer _userpointer = nullptr;
  SQRELEASEHOOK _hook = nullptr;
  SQObjectPtrVec _values;
  unsigned char* _uddata = nullptr;
  SQInteger _udsize = 0;  // its class's when it was made
  SQInstance(SQSharedState* ss, SQClass* c);
  ~SQInstance() override;
  void Release() override;
  SQClass* Class() const { return _class(_classobj); }
  bool Get(const SQObject& key, SQObjectPtr& val) const;
  bool Set(const SQObject& key, const SQObject& val);
  bool InstanceOf(SQClass* c) const;
  SQInstance* Clone() const;
  void Traverse(void (*f)(SQObject&, void*), void* ud) override;
  void Clear() override;
  void Finalize();
};

SQObjectPtr sq_deref_weak(const SQObject& o);
