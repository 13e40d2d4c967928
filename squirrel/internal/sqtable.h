// sqtable.h - chained scatter tables, and arrays.
#pragma once

#include "sqobject.h"
#include "sqstring.h"

// Integers and bools hash to their value, floats to their value truncated
// (so a table's layout, and with it the order foreach sees, is the same on
// every run); other objects by address.
inline SQHash sq_hashobj(const SQObject& o) {
  switch (o._type) {
    case OT_STRING: return _string(o)->_hash;
    case OT_INTEGER:
    case OT_BOOL: return (SQHash)o._unVal.nInteger;
    case OT_FLOAT: {
      float f = o._unVal.fFloat;
      // Out of range (and NaN) truncates as the x86 conversion does.
      if (!(f > -2147483904.0f && f < 2147483648.0f)) return 0x80000000u;
      return (SQHash)(SQInteger)f;
    }
    default: return (SQHash)(uintptr_t)o._unVal.pRefCounted;
  }
}

// A chained scatter table with Brent's variation: a key lives in its main
// position (hash & (size - 1)) or is chained from it into a node taken from
// the free pointer, which only moves down. Iteration walks the node array in
// index order, so the layout rules here decide the order foreach sees.
// Node arrays start zeroed: an empty node's key has type 0, not a real type.
struct SQTable : SQCollectable {
  static constexpr SQObjectType kEmpty = (SQObjectType)0;
  struct Node {
    SQObjectPtr key;
    SQObjectPtr val;
    Node* next;
  };
  SQObjectPtr _delegate;
  Node* _nodes = nullptr;           // allocated on the first insertion
  SQUnsignedInteger _numnodes = 4;  // a power of two, at least 4
  Node* _firstfree = nullptr;
  SQUnsignedInteger _count = 0;  // live entries

  static SQTable* Create(SQSharedState* ss, SQInteger ninit);
  explicit SQTable(SQSharedState* ss, SQInteger ninit);
  ~SQTable() override;
  void Release() override;

  // Returns the node holding key or nullptr.
  Node* FindNode(const SQObject& key) const {
    if (!_nodes || (key._type == OT_STRING && !_string(key)->_keyed)) return nullptr;
    for (Node* n = &_nodes[sq_hashobj(key) & (_numnodes - 1)]; n; n = n->next)
      if (n->key._type == key._type && sq_rawequal(n->key, key)) return n;
    return nullptr;
  }
  // Fast path for interned strings: identity compare.
  Node* FindString(SQString* s) const {
    if (!_nodes || !s->_keyed) return nullptr;
    for (Node* n = &_nodes[s->_hash & (_numnodes - 1)]; n; n = n->next)
      if (n->key._type == OT_STRING && n->key._unVal.pRefCounted == s) return n;
    return nullptr;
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
  static bool Live(const Node& n) { return n.key._type != kEmpty; }
  void Traverse(void (*f)(SQObject&, void*), void* ud) override;
  void Clear() override;

 private:
  void AllocNodes(SQUnsignedInteger size);
  // Resizes by the fill rule (or rebuilds at the same size when forced).
  void Rehash(bool force);
  // Puts a key that is not in the table into its node; nullptr when that
  // took the last free node (the key is in, and the table must be rebuilt).
  Node* Insert(SQObjectPtr&& key);
};

struct SQArray : SQCollectable {
  SQObjectPtrVec _values;
  SQArray(SQSharedState* ss, SQInteger n);
  static SQArray* Create(SQSharedState* ss, SQInteger n);
  void Release() override;
  SQInteger Size() const { return (SQInteger)_values.size(); }
  void Traverse(void (*f)(SQObject&, void*), void* ud) override {
    for (auto& v : _values) f(v, ud);
  }
  void Clear() override { sq_freevec(_values); }
};
