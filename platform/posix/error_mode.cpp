#include "platform/error_mode.h"

#include <atomic>

namespace tarvex::platform {
namespace {

// There are no message boxes to suppress here; the value is only kept so the
// module start-up behaves the same on every build.
std::atomic<std::uint32_t> errorMode{0};

}  // namespace

std::uint32_t SetErrorMode(std::uint32_t mode) noexcept { return errorMode.exchange(mode); }
std::uint32_t GetErrorMode() noexcept { return errorMode.load(); }

}  // namespace tarvex::platform
