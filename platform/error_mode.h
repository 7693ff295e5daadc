// The process error mode says which failures the system reports in message
// boxes.
#pragma once
#include <cstdint>

namespace tarvex::platform {

inline constexpr std::uint32_t kFailCriticalErrors = 0x0001;   // SEM_FAILCRITICALERRORS
inline constexpr std::uint32_t kNoOpenFileErrorBox = 0x8000;   // SEM_NOOPENFILEERRORBOX

// Sets the mode and returns the previous one; elsewhere than Windows the mode
// is only remembered.
std::uint32_t SetErrorMode(std::uint32_t mode) noexcept;
std::uint32_t GetErrorMode() noexcept;

}  // namespace tarvex::platform
