// sqstring.h - interned byte strings with cached hashes.
#pragma once

#include "sqobject.h"

SQHash sq_hashstring(const char* s, SQInteger len);  // places keys in tables
SQHash sq_internhash(const char* s, SQInteger len);  // places strings in the intern table

struct SQString : SQRefCounted {
  SQInteger _len;
  SQSharedState* _ss;
  SQHash _hash = 0;  // the table hash (sq_hashstring), set by MakeKey
  SQHash _ihash;     // the intern table's own, quicker hash
  SQUnsignedInteger _cap;  // bytes of its block, a string that grew in place has room to spare
  // Set once the string becomes a table key: a string never used as one is
  // in no table, and lookups of it need not probe (nor its hash be known).
  bool _keyed = false;
  bool _interned = false;
  char _val[1];

  void MakeKey() {
    if (!_keyed) {
      _hash = sq_hashstring(_val, _len);
      _keyed = true;
    }
  }

  static SQString* Create(SQSharedState* ss, const char* s, SQInteger len = -1);
  // The interned concatenation of a and b.
  static SQString* Concat(SQSharedState* ss, const char* a, SQInteger na, const char* b, SQInteger nb);
  // Appends b to s, which only the caller holds (one reference, no weak
  // one). Returns the interned result, s itself (perhaps moved) or an equal
  // string that already existed; either way the caller owns one reference.
  static SQString* AppendOwned(SQString* s, const char* b, SQInteger nb);
  ~SQString() override;
  void Release() override;
};

// The intern table: every live string of a shared state exists once. Open
// addressing with the hash beside each pointer, so a lookup that misses
// reads one cache line and never touches a string.
struct SQStringTable {
  struct Entry {
    SQHash hash;
    SQString* str;  // null: free
  };
  const SQAllocator* _alloc;
  Entry* _entries = nullptr;
  SQUnsignedInteger _mask = 0;
  SQUnsignedInteger _count = 0;
  unsigned _shift = 32;
  // Multiplicative hashing: the top bits of the product mix every input bit.
  SQUnsignedInteger Slot(SQHash h) const { return (h * 2654435769u) >> _shift; }
  explicit SQStringTable(const SQAllocator* alloc);
  ~SQStringTable();
  SQString* Find(const char* s, SQInteger len, SQHash h) const {
    for (SQUnsignedInteger i = Slot(h);; i = (i + 1) & _mask) {
      const Entry& e = _entries[i];
      if (!e.str) return nullptr;
      if (e.hash == h && e.str->_len == len && std::memcmp(e.str->_val, s, (size_t)len) == 0) return e.str;
    }
  }
  void Add(SQString* s);
  void Remove(SQString* s);
  void Resize(SQUnsignedInteger n);
};
