// sqstring.cpp - string interning.
#include "sqstring.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "sqmem.h"
#include "sqstate.h"

SQHash sq_hashstring(const char* s, SQInteger len) {
  // Tables place keys by this hash, so it decides iteration order and must
  // stay as it is: one round per step of the length, each taking the next
  // byte from the start (a long string hashes only its first 32 or so), as
  // a signed char widened to 16 bits (0x82 adds 0xFF82).
  SQHash h = (SQHash)len;
  SQInteger step = (len >> 5) | 1;
  for (SQInteger l = len; l >= step; l -= step)
    h ^= (h << 5) + (h >> 2) + (SQHash)(uint16_t)(signed char)*s++;
  return h;
}

// The intern table's hash: independent of the table hash above, whose one
// byte per round is a long dependency chain that only keys need. Eight bytes
// a round; a long string hashes its length, its ends and some of its middle.
SQHash sq_internhash(const char* s, SQInteger len) {
  uint64_t h = 0x9E3779B97F4A7C15ull ^ (uint64_t)len;
  auto mix = [&h](uint64_t w) {
    h = (h ^ w) * 0xFF51AFD7ED558CCDull;
    h ^= h >> 32;
  };
  auto word = [s](SQInteger at) {
    uint64_t w;
    std::memcpy(&w, s + at, 8);
    return w;
  };
  if (len < 8) {
    uint64_t w = 0;
    if (len) std::memcpy(&w, s, (size_t)len);
    mix(w);
  } else if (len <= 64) {
    SQInteger at = 0;
    for (; at + 8 <= len; at += 8) mix(word(at));
    if (at < len) mix(word(len - 8));
  } else {
    for (SQInteger at = 0; at < 32; at += 8) mix(word(at));
    for (SQInteger k = 1; k < 4; k++) mix(word(len * k / 4));
    for (SQInteger at = len - 32; at < len; at += 8) mix(word(at));
  }
  return (SQHash)(h ^ (h >> 29));
}

// A string of len bytes, not interned yet, in a block of its own size.
static SQString* NewString(SQSharedState* ss, SQInteger len) {
  const size_t cap = sizeof(SQString) + (size_t)len;
  SQString* str = new (ss->_alloc.Alloc(cap)) SQString;
  str->_ss = ss;
  str->_len = len;
  str->_cap = (SQUnsignedInteger)cap;
  return str;
}

// Enters a new string in the table; a table that cannot grow frees it.
static SQString* Intern(SQSharedState* ss, SQString* str) {
  try {
    ss->_strings.Add(str);
  } catch (const std::bad_alloc&) {
    str->Release();
    throw;
  }
  str->_interned = true;
  return str;
}

SQString* SQString::Create(SQSharedState* ss, const char* s, SQInteger len) {
  if (len < 0) len = (SQInteger)std::strlen(s);
  SQHash h = sq_internhash(s, len);
  if (SQString* found = ss->_strings.Find(s, len, h)) return found;
  SQString* str = NewString(ss, len);
  str->_ihash = h;
  if (len) std::memcpy(str->_val, s, (size_t)len);
  str->_val[len] = 0;
  return Intern(ss, str);
}

SQString* SQString::Concat(SQSharedState* ss, const char* a, SQInteger na, const char* b, SQInteger nb) {
  SQInteger len = na + nb;
  if (len <= 256) {
    char buf[256];
    if (na) std::memcpy(buf, a, (size_t)na);
    if (nb) std::memcpy(buf + na, b, (size_t)nb);
    return Create(ss, buf, len);
  }
  // Long results are built in place: one copy, not two, when a string grows
  // piece by piece.
  SQString* str = NewString(ss, len);
  std::memcpy(str->_val, a, (size_t)na);
  std::memcpy(str->_val + na, b, (size_t)nb);
  str->_val[len] = 0;
  str->_ihash = sq_internhash(str->_val, len);
  if (SQString* found = ss->_strings.Find(str->_val, len, str->_ihash)) {
    str->Release();
    return found;
  }
  return Intern(ss, str);
}

SQString* SQString::AppendOwned(SQString* s, const char* b, SQInteger nb) {
  SQSharedState* ss = s->_ss;
  SQInteger na = s->_len, len = na + nb;
  size_t need = sizeof(SQString) + (size_t)len;
  ss->_strings.Remove(s);  // its text is about to change
  if (s->_cap < need) {
    // Room for as much again, so a string built piece by piece is copied
    // a logarithmic number of times, not once per piece.
    // Moving the bytes is safe: nothing points into a string's own storage.
    const size_t cap = std::max(need, 2 * (sizeof(SQString) + (size_t)na));
    try {
      s = static_cast<SQString*>(ss->_alloc.Realloc(s, s->_cap, cap));
    } catch (const std::bad_alloc&) {
      ss->_strings.Add(s);
      throw;
    }
    s->_cap = (SQUnsignedInteger)cap;
  }
  std::memcpy(s->_val + na, b, (size_t)nb);
  s->_len = len;
  s->_val[len] = 0;
  s->_keyed = false;  // a string held by one slot alone is no table key
  s->_hash = 0;
  s->_ihash = sq_internhash(s->_val, len);
  if (SQString* found = ss->_strings.Find(s->_val, len, s->_ihash)) {
    s->_interned = false;
    s->Release();
    found->_uiRef++;
    return found;
  }
  ss->_strings.Add(s);
  return s;
}

SQString::~SQString() {
  if (_interned) _ss->_strings.Remove(this);
}

void SQString::Release() {
  SQSharedState* ss = _ss;
  const size_t cap = _cap;
  this->SQString::~SQString();
  ss->_alloc.Free(this, cap);
}

SQStringTable::SQStringTable(const SQAllocator* alloc) : _alloc(alloc) { Resize(256); }

SQStringTable::~SQStringTable() { _alloc->Free(_entries, (_mask + 1) * sizeof(Entry)); }

void SQStringTable::Add(SQString* s) {
  if ((_count + 1) * 2 > _mask + 1) Resize((_mask + 1) * 2);
  SQUnsignedInteger i = Slot(s->_ihash);
  while (_entries[i].str) i = (i + 1) & _mask;
  _entries[i] = {s->_ihash, s};
  _count++;
}

void SQStringTable::Remove(SQString* s) {
  SQUnsignedInteger i = Slot(s->_ihash);
  while (_entries[i].str != s) {
    if (!_entries[i].str) return;
    i = (i + 1) & _mask;
  }
  _count--;
  // Shift later members of the probe run back, so no run has a hole.
  for (SQUnsignedInteger j = i;;) {
    j = (j + 1) & _mask;
    if (!_entries[j].str) break;
    SQUnsignedInteger home = Slot(_entries[j].hash);
    bool stays = i <= j ? (i < home && home <= j) : (i < home || home <= j);
    if (!stays) {
      _entries[i] = _entries[j];
      i = j;
    }
  }
  _entries[i] = {0, nullptr};
}

void SQStringTable::Resize(SQUnsignedInteger n) {
  Entry* old = _entries;
  SQUnsignedInteger oldn = old ? _mask + 1 : 0;
  _entries = static_cast<Entry*>(_alloc->Zalloc(n * sizeof(Entry)));
  unsigned bits = 0;
  while ((1u << bits) < n) bits++;
  _mask = n - 1;
  _shift = 32 - bits;
  for (SQUnsignedInteger k = 0; k < oldn; k++) {
    if (!old[k].str) continue;
    SQUnsignedInteger i = Slot(old[k].hash);
    while (_entries[i].str) i = (i + 1) & _mask;
    _entries[i] = old[k];
  }
  _alloc->Free(old, oldn * sizeof(Entry));
}
