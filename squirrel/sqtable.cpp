// sqtable.cpp - hash table growth, deletion and iteration.
#include "sqtable.h"

#include "sqstate.h"

static const SQObjectType kDeleted = (SQObjectType)0;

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
  Node* nodes = _nodes;
  SQUnsignedInteger n = _nodes ? _mask + 1 : 0;
  _nodes = nullptr;
  _mask = 0;
  _count = _used = 0;
  _delegate.Null();
  for (SQUnsignedInteger i = 0; i < n; i++) {
    if (nodes[i].key._type == kDeleted) nodes[i].key._type = OT_NULL;
  }
  delete[] nodes;
}

void SQTable::ClearAll() {
  SQObjectPtr d = _delegate;
  Clear();
  _delegate = d;
}

void SQTable::Rehash(SQUnsignedInteger newcap) {
  Node* old = _nodes;
  SQUnsignedInteger oldn = _nodes ? _mask + 1 : 0;
  _nodes = new Node[newcap];
  _mask = newcap - 1;

  _count = _used = 0;
  for (SQUnsignedInteger i = 0; i < oldn; i++) {
    Node& n = old[i];
    if (n.key._type == kDeleted) {
      n.key._type = OT_NULL;
      continue;
    }
    if (n.key._type == OT_NULL) continue;
    SQUnsignedInteger j = Slot(sq_hashobj(n.key));
    while (_nodes[j].key._type != OT_NULL) j = (j + 1) & _mask;
    _nodes[j].key = std::move(n.key);
    _nodes[j].val = std::move(n.val);
    _count++;
    _used++;
  }
  delete[] old;
}

void SQTable::NewSlot(const SQObject& key, const SQObject& val) {
  if (Node* n = FindNode(key)) {
    n->val = val;
    return;
  }
  if (!_nodes || (_used + 1) * 4 > (_mask + 1) * 3) {
    // Room for twice the live entries; deleted slots are dropped on the way.
    SQUnsignedInteger cap = 4;
    while (cap < (_count + 1) * 2) cap <<= 1;
    Rehash(cap);
  }
  SQUnsignedInteger i = Slot(sq_hashobj(key));
  Node* tomb = nullptr;
  while (_nodes[i].key._type != OT_NULL) {
    if (!tomb && _nodes[i].key._type == kDeleted) tomb = &_nodes[i];
    i = (i + 1) & _mask;
  }
  Node* n = tomb ? tomb : &_nodes[i];
  if (!tomb) _used++;
  n->key = key;
  n->val = val;
  _count++;
}

bool SQTable::Remove(const SQObject& key) {
  Node* n = FindNode(key);
  if (!n) return false;
  SQObjectPtr k = std::move(n->key), v = std::move(n->val);
  n->key._type = kDeleted;
  _count--;
  return true;
}

SQInteger SQTable::Next(SQInteger idx, SQObjectPtr& key, SQObjectPtr& val) const {
  if (!_nodes) return -1;
  for (SQUnsignedInteger i = (SQUnsignedInteger)idx; i <= _mask; i++) {
    const Node& n = _nodes[i];
    if (n.key._type != OT_NULL && n.key._type != kDeleted) {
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
      if (n.key._type != OT_NULL && n.key._type != kDeleted) t->NewSlot(n.key, n.val);
    }
  t->_delegate = _delegate;
  return t;
}

void SQTable::Traverse(void (*f)(SQObject&, void*), void* ud) {
  f(_delegate, ud);
  if (!_nodes) return;
  for (SQUnsignedInteger i = 0; i <= _mask; i++) {
    Node& n = _nodes[i];
    if (n.key._type != OT_NULL && n.key._type != kDeleted) {
      f(n.key, ud);
      f(n.val, ud);
    }
  }
}
