#include "platform/c_numbers.h"

namespace tarvex::platform {

namespace {

// The blanks of the C locale, which Windows' C runtime skips before a number.
constexpr bool IsBlank(char c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

std::int32_t Atol(const char* text) noexcept {
  while (IsBlank(*text)) ++text;
  const bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  // Unsigned arithmetic wraps as the 32-bit long of Windows does.
  std::uint32_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) value = value * 10u + static_cast<std::uint32_t>(*text - '0');
  if (negative) value = 0u - value;
  return static_cast<std::int32_t>(value);
}

std::int32_t Atoi(const char* text) noexcept { return Atol(text); }

}  // namespace tarvex::platform
