// Stands in for the platform layer's last error until that lands; linked into
// the self-test only. A thread-local value, like the real one on either system.
#include "platform/host_error.h"

namespace tarvex::platform {
namespace {
thread_local std::uint32_t lastHostError = 0;
}  // namespace

std::uint32_t LastHostError() noexcept { return lastHostError; }
void SetLastHostError(std::uint32_t error) noexcept { lastHostError = error; }

}  // namespace tarvex::platform
