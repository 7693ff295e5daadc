#include "platform/lock.h"

#include <mutex>
#include <new>

namespace tarvex::platform {

struct LockState {
  std::mutex mutex;
};

LockState* LockCreate() noexcept { return new (std::nothrow) LockState; }
void LockDestroy(LockState* lock) noexcept { delete lock; }
void LockEnter(LockState* lock) noexcept { lock->mutex.lock(); }
void LockLeave(LockState* lock) noexcept { lock->mutex.unlock(); }

}  // namespace tarvex::platform
