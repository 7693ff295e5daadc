#include "platform/c_numbers.h"

#include <cstdlib>
#include <string>

namespace tarvex::platform {

namespace {

// Windows' C runtime skips the blanks of the C locale before a number.
constexpr bool IsBlank(char c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }

constexpr bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }

const char* SkipDigits(const char* text) noexcept {
  while (IsDigit(*text)) ++text;
  return text;
}

}  // namespace

std::int32_t Atol(const char* text) noexcept {
  while (IsBlank(*text)) ++text;
  const bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  // Unsigned arithmetic wraps as the 32-bit long of Windows does.
  std::uint32_t value = 0;
  for (; IsDigit(*text); ++text) value = value * 10u + static_cast<std::uint32_t>(*text - '0');
  if (negative) value = 0u - value;
  return static_cast<std::int32_t>(value);
}

std::int32_t Atoi(const char* text) noexcept { return Atol(text); }

double Atof(const char* text) {
  while (IsBlank(*text)) ++text;
  const char* const start = text;
  if (*text == '-' || *text == '+') ++text;
  const char* const integer = text;
  text = SkipDigits(text);
  bool digits = text != integer;
  if (*text == '.') {
    const char* const fraction = text + 1;
    text = SkipDigits(fraction);
    digits = digits || text != fraction;
  }
  if (!digits) return 0.0;
  std::string number(start, text);
  if (*text == 'e' || *text == 'E' || *text == 'd' || *text == 'D') {
    const char* exponent = text + 1;
    if (*exponent == '-' || *exponent == '+') ++exponent;
    if (IsDigit(*exponent)) {
      number += 'e';
      number.append(text + 1, SkipDigits(exponent));
    }
  }
  return std::strtod(number.c_str(), nullptr);
}

}  // namespace tarvex::platform
