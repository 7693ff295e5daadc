#include "platform/host_error.h"

#include <cerrno>

namespace tarvex::platform {

std::uint32_t LastHostError() noexcept { return static_cast<std::uint32_t>(errno); }
void SetLastHostError(std::uint32_t error) noexcept { errno = static_cast<int>(error); }

}  // namespace tarvex::platform
