#include <windows.h>

#include "platform/lock.h"
#include "platform/native_calls.h"

namespace tarvex::platform {

struct LockState {
  CRITICAL_SECTION section;
};

LockState* native::LockCreate() noexcept {
  auto* lock = static_cast<LockState*>(::LocalAlloc(LMEM_ZEROINIT, sizeof(LockState)));
  if (lock != nullptr) ::InitializeCriticalSection(&lock->section);
  return lock;
}

void native::LockDestroy(LockState* lock) noexcept {
  if (lock == nullptr) return;
  ::DeleteCriticalSection(&lock->section);
  ::LocalFree(lock);
}

void LockEnter(LockState* lock) noexcept { ::EnterCriticalSection(&lock->section); }
void LockLeave(LockState* lock) noexcept { ::LeaveCriticalSection(&lock->section); }

}  // namespace tarvex::platform
