// sqtable.cpp - hash table growth, deletion and iteration.
#include "sqtable.h"

#include <cstring>

#include "sqmem.h"
#include "sqstate.h"

SQTable* SQTable::Create(SQSharedState* ss, SQInteger ninit) { return new SQTable(ss, ninit); }

SQTable::SQTable(SQSharedState* ss, SQInteger ninit) : SQCollectable(ss) {
  if (ninit > 0) {
    SQUnsignedInteger cap = 4;
    while (cap < (SQUnsignedInteger)ninit * 2) cap <<= 1;
    Rehash(cap);
  }
}

SQTable::~SQTable() { Clear(); }

void SQTable::Clear() {
  // Detach first: releasing a value may run code that reaches this table.
  Node* nodes = _nodes;
  SQUnsignedInteger n = _nodes ? _mask + 1 : 0;
  _nodes = nullptr;
  _mask = 0;
  _count = _used = 0;
  _delegate.Null();
  for (SQUnsignedInteger i = 0; i < n; i++) {
    if (!Live(nodes[i])) continue;
    nodes[i].key.Null();
    nodes[i].val.Null();
  }
  sq_zfree(nodes, n * sizeof(Node));
}

void SQTable::ClearAll() {
  SQObjectPtr d = _delegate;
  Clear();
  _delegate = d;
}

void SQTable::Rehash(SQUnsignedInteger newcap) {
  Node* old = _nodes;
  SQUnsignedInteger oldn = _nodes ? _mask + 1 : 0;
  _nodes = static_cast<Node*>(sq_zalloc(newcap * sizeof(Node)));
  _mask = newcap - 1;
  _count = _used = 0;
  // Live nodes move bit for bit: their references travel with them.
  for (SQUnsignedInteger i = 0; i < oldn; i++) {
    Node& n = old[i];
    if (!Live(n)) continue;
    SQUnsignedInteger j = Slot(sq_hashobj(n.key));
    while (_nodes[j].key._type != kEmpty) j = (j + 1) & _mask;
    std::memcpy(static_cast<void*>(&_nodes[j]), &n, sizeof(Node));
    _count++;
  }
  _used = _count;
  sq_zfree(old, oldn * sizeof(Node));
}

void SQTable::NewSlot(const SQObject& key, const SQObject& val) {
  if (key._type == OT_STRING) _string(key)->_keyed = true;
  // One probe finds the key, or the first reusable slot for it.
  if (_nodes) {
    SQUnsignedInteger i = Slot(sq_hashobj(key));
    Node* tomb = nullptr;
    for (;; i = (i + 1) & _mask) {
      Node* n = &_nodes[i];
      if (n->key._type == key._type && sq_rawequal(n->key, key)) {
        n->val = val;
        return;
      }
      if (n->key._type == kEmpty) break;
      if (!tomb && n->key._type == kDeleted) tomb = n;
    }
    if (tomb || (_used + 1) * 4 <= (_mask + 1) * 3) {
      Node* n = tomb ? tomb : &_nodes[i];
      if (!tomb) _used++;
      n->key = key;
      n->val = val;
      _count++;
      return;
    }
  }
  // Room for twice the live entries; deleted slots are dropped on the way.
  SQUnsignedInteger cap = 4;
  while (cap < (_count + 1) * 2) cap <<= 1;
  Rehash(cap);
  SQUnsignedInteger i = Slot(sq_hashobj(key));
  while (_nodes[i].key._type != kEmpty) i = (i + 1) & _mask;
  _nodes[i].key = key;
  _nodes[i].val = val;
  _used++;
  _count++;
}

bool SQTable::Remove(const SQObject& key) {
  Node* n = FindNode(key);
  if (!n) return false;
  RemoveNode(n);
  return true;
}

void SQTable::RemoveNode(Node* n) {
  SQObjectPtr k = std::move(n->key), v = std::move(n->val);
  n->key._type = kDeleted;
  _count--;
}

SQInteger SQTable::Next(SQInteger idx, SQObjectPtr& key, SQObjectPtr& val) const {
  if (!_nodes) return -1;
  for (SQUnsignedInteger i = (SQUnsignedInteger)idx; i <= _mask; i++) {
    const Node& n = _nodes[i];
    if (Live(n)) {
      key = n.key;
      val = n.val;
      return (SQInteger)i + 1;
    }
  }
  return -1;
}

SQTable* SQTable::Clone() const {
  SQTable* t = new SQTable(_ss, (SQInteger)_count);
  if (_nodes)
    for (SQUnsignedInteger i = 0; i <= _mask; i++) {
      const Node& n = _nodes[i];
      if (Live(n)) t->NewSlot(n.key, n.val);
    }
  t->_delegate = _delegate;
  return t;
}

void SQTable::Traverse(void (*f)(SQObject&, void*), void* ud) {
  f(_delegate, ud);
  if (!_nodes) return;
  for (SQUnsignedInteger i = 0; i <= _mask; i++) {
    Node& n = _nodes[i];
    if (Live(n)) {
      f(n.key, ud);
      f(n.val, ud);
    }
  }
}
