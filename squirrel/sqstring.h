// sqstring.h - interned byte strings with cached hashes.
#pragma once

#include "sqobject.h"

struct SQString : SQRefCounted {
  SQSharedState* _ss;
  SQString* _nextintern;
  SQInteger _len;
  SQHash _hash;
  char _val[1];

  static SQString* Create(SQSharedState* ss, const char* s, SQInteger len = -1);
  ~SQString() override;
  static void operator delete(void* p) { ::operator delete(p); }
};

SQHash sq_hashstring(const char* s, SQInteger len);

// The intern table: every live string of a shared state exists once.
struct SQStringTable {
  SQString** _buckets = nullptr;
  SQUnsignedInteger _numbuckets = 0;
  SQUnsignedInteger _count = 0;
  unsigned _shift = 32;
  // Multiplicative hashing: the top bits of the product mix every input bit.
  SQUnsignedInteger Slot(SQHash h) const { return (h * 2654435769u) >> _shift; }
  SQStringTable();
  ~SQStringTable();
  SQString* Find(const char* s, SQInteger len, SQHash h);
  void Add(SQString* s);
  void Remove(SQString* s);
  void Resize(SQUnsignedInteger n);
};
