// sqtable.h - hash tables with open addressing, and arrays.
#pragma once

#include "sqobject.h"
#include "sqstring.h"

inline SQHash sq_hashobj(const SQObject& o) {
  switch (o._type) {
    case OT_STRING: return _string(o)->_hash;
    case OT_INTEGER:
    case OT_FLOAT:
    case OT_BOOL: {
      // Nearly the identity: consecutive integer keys land in consecutive
      // slots; folding in high bits spreads strided keys.
      SQHash h = (SQHash)o._unVal.nInteger;
      return h ^ (h >> 11) ^ (h >> 22);
    }
    default: {
      uintptr_t p = (uintptr_t)o._unVal.pRefCounted;
      return (SQHash)(p >> 4) * 2654435761u;
    }
  }
}

// Node arrays start zeroed: an empty slot's key has type 0, a deleted one
// the marker type kDeleted; neither is a real type, and no key is null.
struct SQTable : SQCollectable {
  static constexpr SQObjectType kEmpty = (SQObjectType)0;
  static constexpr SQObjectType kDeleted = (SQObjectType)2;
  struct Node {
    SQObjectPtr key;
    SQObjectPtr val;
  };
  SQObjectPtr _delegate;
  Node* _nodes = nullptr;
  SQUnsignedInteger _mask = 0;   // capacity - 1
  SQUnsignedInteger _count = 0;  // live entries
  SQUnsignedInteger _used = 0;   // live + deleted
  SQUnsignedInteger Slot(SQHash h) const { return h & _mask; }

  static SQTable* Create(SQSharedState* ss, SQInteger ninit);
  explicit SQTable(SQSharedState* ss, SQInteger ninit);
  ~SQTable() override;

  // Returns the node holding key or nullptr.
  Node* FindNode(const SQObject& key) const {
    if (!_nodes || (key._type == OT_STRING && !_string(key)->_keyed)) return nullptr;
    SQUnsignedInteger i = Slot(sq_hashobj(key));
    for (;;) {
      Node* n = &_nodes[i];
      if (n->key._type == key._type && sq_rawequal(n->key, key)) return n;
      if (n->key._type == kEmpty) return nullptr;
      i = (i + 1) & _mask;
    }
  }
  // Fast path for interned strings: identity compare.
  Node* FindString(SQString* s) const {
    if (!_nodes || !s->_keyed) return nullptr;
    SQUnsignedInteger i = Slot(s->_hash);
    for (;;) {
      Node* n = &_nodes[i];
      if (n->key._type == OT_STRING && n->key._unVal.pRefCounted == s) return n;
      if (n->key._type == kEmpty) return nullptr;
      i = (i + 1) & _mask;
    }
  }
  bool Get(const SQObject& key, SQObjectPtr& val) const {
    Node* n = FindNode(key);
    if (!n) return false;
    val = n->val;
    return true;
  }
  // Sets an existing key; false if missing.
  bool Set(const SQObject& key, const SQObject& val) {
    Node* n = FindNode(key);
    if (!n) return false;
    n->val = val;
    return true;
  }
  void NewSlot(const SQObject& key, const SQObject& val);
  bool Remove(const SQObject& key);
  void RemoveNode(Node* n);  // n from FindNode
  // Iteration: returns the next index after a live node at or after idx, or -1.
  SQInteger Next(SQInteger idx, SQObjectPtr& key, SQObjectPtr& val) const;
  SQTable* Clone() const;
  void ClearAll();
  SQInteger CountUsed() const { return (SQInteger)_count; }
  void Rehash(SQUnsignedInteger newcap);
  static bool Live(const Node& n) { return n.key._type != kEmpty && n.key._type != kDeleted; }
  void Traverse(void (*f)(SQObject&, void*), void* ud) override;
  void Clear() override;
};

struct SQArray : SQCollectable {
  SQObjectPtrVec _values;
  SQArray(SQSharedState* ss, SQInteger n) : SQCollectable(ss), _values((size_t)n) {}
  static SQArray* Create(SQSharedState* ss, SQInteger n) { return new SQArray(ss, n); }
  SQInteger Size() const { return (SQInteger)_values.size(); }
  void Traverse(void (*f)(SQObject&, void*), void* ud) override {
    for (auto& v : _values) f(v, ud);
  }
  void Clear() override { SQObjectPtrVec().swap(_values); }
};
