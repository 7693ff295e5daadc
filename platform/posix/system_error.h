// This is the one translation of errno values into the Win32 error codes that
// the platform's results carry.
#pragma once
#include <cstdint>

namespace tarvex::platform::posix {

std::uint32_t Win32ErrorFromErrno(int error) noexcept;

}  // namespace tarvex::platform::posix
