// Memory that engine objects hold for the scripts, counted against the
// scripts' own bound: a Buffer block taken while a ChargeScope is live on its
// thread is charged to the scope's account, and given back when the block is
// freed, so a script that makes pictures in a loop meets its bound as it
// would with its own values.
#pragma once
#include <cstddef>

class MemoryAccount {
public:
  // False when the bytes do not fit: the block is then refused as out of memory.
  virtual bool Charge(size_t bytes) = 0;
  virtual void Release(size_t bytes) = 0;

protected:
  ~MemoryAccount() = default;
};

// Scopes nest; a null account charges nothing inside it.
class ChargeScope {
public:
  explicit ChargeScope(MemoryAccount* account);
  ~ChargeScope();
  ChargeScope(const ChargeScope&) = delete;
  ChargeScope& operator=(const ChargeScope&) = delete;

  // The account of the innermost scope on this thread; null outside any.
  static MemoryAccount* Current();

private:
  MemoryAccount* previous_;
};
