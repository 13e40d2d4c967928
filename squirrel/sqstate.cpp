// sqstate.cpp - the shared state and the cycle collector.
#include "sqstate.h"

#include "sqfuncproto.h"
#include "sqvm.h"

// Init stores each name's position as its value in the metamethod map, so entry i must match
// enumerator i of the MT_ enumeration.
static const char* const kMetaNames[MT_LAST] = {"_add",    "_sub",   "_mul",      "_div",      "_unm",    "_modulo",
                                                "_set",    "_get",   "_typeof",   "_nexti",    "_cmp",    "_call",
                                                "_cloned", "_newslot", "_delslot", "_tostring", "_newmember",
                                                "_inherited"};

SQObjectPtr sq_make_string(SQSharedState* ss, const char* s, SQInteger len) { return SQObjectPtr(ss->Str(s, len)); }

SQSharedState::SQSharedState(const SQAllocator& alloc)
    : _alloc(alloc), _strings(&_alloc), _scratchpad(SQStlAlloc<char>(&_alloc)) {}

SQSharedState::~SQSharedState() {}

void SQSharedState::Init() {
  _metamethodsmap = SQTable::Create(this, MT_LAST);
  // Unlike the fields set below, which are wrapped in SQObjectPtr, the map's reference count is
  // raised by hand.
  _metamethodsmap->_uiRef++;
  for (int i = 0; i < MT_LAST; i++) {
    _metamethodnames[i] = SQObjectPtr(Str(kMetaNames[i]));
    _metamethodsmap->NewSlot(_metamethodnames[i], SQObjectPtr((SQInteger)i));
  }
  _constructoridx = SQObjectPtr(Str("constructor"));
  _registry = SQObjectPtr(SQTable::Create(this, 0));
  _consts = SQObjectPtr(SQTable::Create(this, 0));
  _outofmemory = SQObjectPtr(Str(SQ_OUT_OF_MEMORY));
  TakeReserve();
}

static bool IsCollectable(const SQObject& o) {
  switch (o._type) {
    case OT_TABLE:
    case OT_ARRAY:
    case OT_USERDATA:
    case OT_CLOSURE:
    case OT_NATIVECLOSURE:
    case OT_GENERATOR:
    case OT_THREAD:
    case OT_CLASS:
    case OT_INSTANCE: return true;
    default: return false;
  }
}

static SQCollectable* AsCollectable(const SQObject& o) {
  return static_cast<SQCollectable*>(o._unVal.pRefCounted);
}

static void DecInternal(SQObject& o, void*) {
  if (IsCollectable(o)) AsCollectable(o)->_gcref--;
}

static void MarkPush(SQObject& o, void* ud) {
  if (!IsCollectable(o)) return;
  SQCollectable* c = AsCollectable(o);
  if (c->_gcmark) return;
  c->_gcmark = true;
  static_cast<std::vector<SQCollectable*>*>(ud)->push_back(c);
}

// Returns the number of unreachable objects found and cleared in this pass.
SQInteger SQSharedState::CollectGarbage() {
  // Trial deletion: references not explained by other heap objects come
  // from outside (stacks of C code, handles, this state): those are roots.
  for (SQCollectable* c = _gcchain; c; c = c->_gcnext) {
    // Step 1: each object's trial count starts at its real reference count, and its mark is
    // cleared.
    c->_gcref = (SQInteger)c->_uiRef;
    c->_gcmark = false;
  }
  // Step 2: every reference held by another object in the chain is subtracted; two objects that
  // only point at each other, each with _uiRef 1, both drop to 0.
  for (SQCollectable* c = _gcchain; c; c = c->_gcnext) c->Traverse(DecInternal, nullptr);
  std::vector<SQCollectable*> work;
  for (SQCollectable* c = _gcchain; c; c = c->_gcnext)
    if (c->_gcref > 0 && !c->_gcmark) {
      c->_gcmark = true;
      work.push_back(c);
    }
  while (!work.empty()) {
    SQCollectable* c = work.back();
    work.pop_back();
    c->Traverse(MarkPush, &work);
  }
  std::vector<SQCollectable*> garbage;
  for (SQCollectable* c = _gcchain; c; c = c->_gcnext)
    if (!c->_gcmark) garbage.push_back(c);
  // Every garbage object gets an extra reference before any is cleared, so Clear dropping
  // references among them cannot free one that a later iteration still touches.
  for (SQCollectable* c : garbage) c->_uiRef++;
  for (SQCollectable* c : garbage) {
    // Instances are finalized before their contents are cleared.
    if (SQInstance* in = dynamic_cast<SQInstance*>(c)) in->Finalize();
    c->Clear();
  }
  SQInteger n = (SQInteger)garbage.size();
  // Dropping the extra reference frees each object that nothing else still holds.
  for (SQCollectable* c : garbage)
    if (--c->_uiRef == 0) sq_releaseref(c);
  return n;
}

void SQSharedState::ReleaseAll() {
  // Whatever survives is held from outside (forgotten handles): break it so
  // release hooks still run and the values it holds are freed.
  std::vector<SQCollectable*> all;
  // Runs the same finalize-and-clear steps as CollectGarbage on every object in the chain, with no
  // reachability test.
  for (SQCollectable* c = _gcchain; c; c = c->_gcnext) all.push_back(c);
  for (SQCollectable* c : all) c->_uiRef++;
  for (SQCollectable* c : all) {
    if (SQInstance* in = dynamic_cast<SQInstance*>(c)) in->Finalize();
    c->Clear();
  }
  for (SQCollectable* c : all)
    if (--c->_uiRef == 0) sq_releaseref(c);
}
