#include <windows.h>

#include "platform/error_mode.h"

namespace tarvex::platform {

std::uint32_t SetErrorMode(std::uint32_t mode) noexcept { return ::SetErrorMode(mode); }
std::uint32_t GetErrorMode() noexcept { return ::GetErrorMode(); }

}  // namespace tarvex::platform
