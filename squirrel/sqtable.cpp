// sqtable.cpp - the chained scatter table: insertion, growth, deletion, iteration.
#include "sqtable.h"

#include <cstring>

#include "sqmem.h"
#include "sqstate.h"

SQTable* SQTable::Create(SQSharedState* ss, SQInteger ninit) { return sq_new<SQTable>(ss->_alloc, ss, ninit); }

SQArray::SQArray(SQSharedState* ss, SQInteger n) : SQCollectable(ss), _values((size_t)n, SQStlAlloc<SQObjectPtr>(&ss->_alloc)) {}

SQArray* SQArray::Create(SQSharedState* ss, SQInteger n) { return sq_new<SQArray>(ss->_alloc, ss, n); }

void SQArray::Release() { sq_delete(_ss->_alloc, this); }

SQTable::SQTable(SQSharedState* ss, SQInteger ninit) : SQCollectable(ss) {
  while ((SQInteger)_numnodes < ninit) _numnodes <<= 1;
}

SQTable::~SQTable() { Clear(); }

void SQTable::Release() { sq_delete(_ss->_alloc, this); }

void SQTable::AllocNodes(SQUnsignedInteger size) {
  _nodes = static_cast<Node*>(_ss->_alloc.Zalloc(size * sizeof(Node)));
  _numnodes = size;
  _firstfree = &_nodes[size - 1];
}

void SQTable::Clear() {
  // Detach first: releasing a value may run code that reaches this table.
  Node* nodes = _nodes;
  SQUnsignedInteger n = _nodes ? _numnodes : 0;
  _nodes = nullptr;
  _firstfree = nullptr;
  _count = 0;
  _delegate.Null();
  for (SQUnsignedInteger i = 0; i < n; i++) {
    nodes[i].key.Null();
    nodes[i].val.Null();
  }
  _ss->_alloc.Free(nodes, n * sizeof(Node));
}

void SQTable::ClearAll() {
  if (!_nodes) return;
  Node* nodes = _nodes;
  SQUnsignedInteger n = _numnodes;
  // Values go after the table is consistent again: a release may reach it.
  std::vector<SQObjectPtr> dead;
  dead.reserve(_count * 2);
  for (SQUnsignedInteger i = 0; i < n; i++) {
    if (Live(nodes[i])) {
      dead.push_back(std::move(nodes[i].key));
      dead.push_back(std::move(nodes[i].val));
      nodes[i].key._type = kEmpty;
    }
    nodes[i].next = nullptr;
  }
  _count = 0;
  _firstfree = &_nodes[n - 1];
  Rehash(true);
}

void SQTable::Rehash(bool force) {
  SQUnsignedInteger oldsize = _numnodes;
  SQUnsignedInteger s = oldsize < 4 ? 4 : oldsize;
  SQUnsignedInteger newsize;
  if (_count >= s - s / 4) newsize = s * 2;
  else if (_count <= s / 4 && oldsize > 4) newsize = s / 2;
  else if (force) newsize = oldsize;
  else return;
  Node* old = _nodes;
  AllocNodes(newsize);
  _count = 0;
  // Old nodes go in again in index order; their objects move bit for bit.
  for (SQUnsignedInteger i = 0; i < oldsize; i++) {
    Node& o = old[i];
    if (!Live(o)) continue;
    Node* n = Insert(std::move(o.key));
    std::memcpy(static_cast<void*>(&n->val), &o.val, sizeof(SQObjectPtr));
    _count++;
  }
  _ss->_alloc.Free(old, oldsize * sizeof(Node));
}

SQTable::Node* SQTable::Insert(SQObjectPtr&& key) {
  SQUnsignedInteger mask = _numnodes - 1;
  Node* mp = &_nodes[sq_hashobj(key) & mask];
  if (Live(*mp)) {
    Node* n = _firstfree;
    Node* othern = &_nodes[sq_hashobj(mp->key) & mask];
    if (othern != mp) {
      // The occupant is not in its main position: it moves to the free node.
      while (othern->next != mp) othern = othern->next;
      othern->next = n;
      std::memcpy(static_cast<void*>(n), mp, sizeof(Node));
      mp->key._type = kEmpty;
      mp->key._unVal.pRefCounted = nullptr;
      mp->val._type = OT_NULL;
      mp->val._unVal.pRefCounted = nullptr;
      mp->next = nullptr;
    } else {
      n->next = mp->next;
      mp->next = n;
      mp = n;
    }
  }
  mp->key = std::move(key);
  // Move the free pointer down to the next free node, if any is left.
  for (;;) {
    if (!Live(*_firstfree) && !_firstfree->next) return mp;
    if (_firstfree == _nodes) return nullptr;
    _firstfree--;
  }
}

void SQTable::NewSlot(const SQObject& key, const SQObject& val) {
  if (key._type == OT_STRING) _string(key)->MakeKey();
  if (!_nodes) AllocNodes(_numnodes);
  if (Node* n = FindNode(key)) {
    n->val = val;
    return;
  }
  if (Node* mp = Insert(SQObjectPtr(key))) {
    mp->val = val;
    _count++;
    return;
  }
  // The key took the last free node: rebuild (sized by the keys before it;
  // it comes along with a null value) and set its value.
  Rehash(true);
  FindNode(key)->val = val;
}

bool SQTable::Remove(const SQObject& key) {
  Node* n = FindNode(key);
  if (!n) return false;
  RemoveNode(n);
  return true;
}

void SQTable::RemoveNode(Node* n) {
  // The node stays in its chain, empty; the table may shrink afterwards.
  SQObjectPtr k = std::move(n->key), v = std::move(n->val);
  n->key._type = kEmpty;
  _count--;
  Rehash(false);
}

SQInteger SQTable::Next(SQInteger idx, SQObjectPtr& key, SQObjectPtr& val) const {
  if (!_nodes) return -1;
  for (SQUnsignedInteger i = (SQUnsignedInteger)idx; i < _numnodes; i++) {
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
  SQTable* t = sq_new<SQTable>(_ss->_alloc, _ss, (SQInteger)_numnodes);
  if (_nodes)
    for (SQUnsignedInteger i = 0; i < _numnodes; i++) {
      const Node& n = _nodes[i];
      if (Live(n)) t->NewSlot(n.key, n.val);
    }
  t->_delegate = _delegate;
  return t;
}

void SQTable::Traverse(void (*f)(SQObject&, void*), void* ud) {
  f(_delegate, ud);
  if (!_nodes) return;
  for (SQUnsignedInteger i = 0; i < _numnodes; i++) {
    Node& n = _nodes[i];
    if (Live(n)) {
      f(n.key, ud);
      f(n.val, ud);
    }
  }
}
