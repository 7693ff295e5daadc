#include "platform/lock.h"

#include <mutex>
#include <new>

#include "platform/native_calls.h"

namespace tarvex::platform {

struct LockState {
  std::mutex mutex;
};

LockState* native::LockCreate() noexcept { return new (std::nothrow) LockState; }
void native::LockDestroy(LockState* lock) noexcept { delete lock; }
void LockEnter(LockState* lock) noexcept { lock->mutex.lock(); }
void LockLeave(LockState* lock) noexcept { lock->mutex.unlock(); }

}  // namespace tarvex::platform
