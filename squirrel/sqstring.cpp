// sqstring.cpp - string interning.
#include "sqstring.h"

#include <cstdlib>
#include <new>

#include "sqstate.h"

SQHash sq_hashstring(const char* s, SQInteger len) {
  // FNV-1a over every byte of short strings; long ones are sampled (about 32
  // bytes from the end backwards) so building a long string piece by piece
  // stays linear. Equal hashes are confirmed byte by byte anyway.
  SQHash h = 2166136261u ^ (SQHash)len;
  SQInteger step = (len >> 5) + 1;
  for (SQInteger i = len; i >= step; i -= step) h = (h ^ (unsigned char)s[i - 1]) * 16777619u;
  return h;
}

SQString* SQString::Create(SQSharedState* ss, const char* s, SQInteger len) {
  if (len < 0) len = (SQInteger)std::strlen(s);
  SQHash h = sq_hashstring(s, len);
  if (SQString* found = ss->_strings.Find(s, len, h)) return found;
  void* mem = ::operator new(sizeof(SQString) + (size_t)len);
  SQString* str = new (mem) SQString;
  str->_ss = ss;
  str->_nextintern = nullptr;
  str->_len = len;
  str->_hash = h;
  if (len) std::memcpy(str->_val, s, (size_t)len);
  str->_val[len] = 0;
  ss->_strings.Add(str);
  return str;
}

SQString::~SQString() { _ss->_strings.Remove(this); }

SQStringTable::SQStringTable() { Resize(256); }

SQStringTable::~SQStringTable() { std::free(_buckets); }

SQString* SQStringTable::Find(const char* s, SQInteger len, SQHash h) {
  for (SQString* p = _buckets[Slot(h)]; p; p = p->_nextintern)
    if (p->_hash == h && p->_len == len && std::memcmp(p->_val, s, (size_t)len) == 0) return p;
  return nullptr;
}

void SQStringTable::Add(SQString* s) {
  if (_count >= _numbuckets) Resize(_numbuckets * 2);
  SQString*& head = _buckets[Slot(s->_hash)];
  s->_nextintern = head;
  head = s;
  _count++;
}

void SQStringTable::Remove(SQString* s) {
  SQString** pp = &_buckets[Slot(s->_hash)];
  while (*pp && *pp != s) pp = &(*pp)->_nextintern;
  if (*pp) {
    *pp = s->_nextintern;
    _count--;
  }
}

void SQStringTable::Resize(SQUnsignedInteger n) {
  SQString** nb = static_cast<SQString**>(std::calloc(n, sizeof(SQString*)));
  unsigned bits = 0;
  while ((1u << bits) < n) bits++;
  if (!nb) throw std::bad_alloc();
  for (SQUnsignedInteger i = 0; i < _numbuckets; i++) {
    SQString* p = _buckets[i];
    while (p) {
      SQString* next = p->_nextintern;
      SQString*& head = nb[(p->_hash * 2654435769u) >> (32 - bits)];
      p->_nextintern = head;
      head = p;
      p = next;
    }
  }
  std::free(_buckets);
  _buckets = nb;
  _numbuckets = n;
  _shift = 32 - bits;
}
