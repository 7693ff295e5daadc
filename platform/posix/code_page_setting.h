// The POSIX stand-in takes its ANSI code page from TARVEX_CODEPAGE.
#pragma once
#include <cstdint>

namespace tarvex::platform::posix {

inline constexpr std::uint32_t kDefaultCodePage = 1252;

// Returns the code page a TARVEX_CODEPAGE value selects: a known code page
// written in decimal, otherwise (unset, not a number, unknown) 1252.
std::uint32_t CodePageFromSetting(const char* setting) noexcept;

}  // namespace tarvex::platform::posix
