// A critical section is a mutual exclusion lock that is not entered
// recursively.
#pragma once

#include "platform/syscalls.h"

namespace tarvex::platform {

// Creates an initialised lock; null when memory runs out.
inline LockState* LockCreate() noexcept { return Sys().lockCreate(); }
// Takes null as well.
inline void LockDestroy(LockState* lock) noexcept { Sys().lockDestroy(lock); }
void LockEnter(LockState* lock) noexcept;
void LockLeave(LockState* lock) noexcept;

// CriticalSection owns a lock; a default-constructed one holds a lock, or
// none if memory ran out.
class CriticalSection {
 public:
  CriticalSection() noexcept : lock_(LockCreate()) {}
  ~CriticalSection() { LockDestroy(lock_); }
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;

  bool Valid() const noexcept { return lock_ != nullptr; }
  void Enter() noexcept { LockEnter(lock_); }
  void Leave() noexcept { LockLeave(lock_); }
  LockState* State() const noexcept { return lock_; }

 private:
  LockState* lock_;
};

// Holds a lock for one scope, whichever way the scope is left.
class LockHolder {
 public:
  explicit LockHolder(LockState* lock) noexcept : lock_(lock) { LockEnter(lock_); }
  explicit LockHolder(CriticalSection& section) noexcept : LockHolder(section.State()) {}
  ~LockHolder() { LockLeave(lock_); }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

 private:
  LockState* lock_;
};

}  // namespace tarvex::platform
