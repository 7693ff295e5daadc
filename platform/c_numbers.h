// These functions give atoi, atol and atof as the C runtime of Windows gives
// them, on every build.
#pragma once
#include <cstdint>

namespace tarvex::platform {

// On Windows, 32-bit and 64-bit alike, long is 32 bits and these are the C
// runtime's own atoi and atol: blanks skipped, a sign, then decimal digits,
// and a number past 32 bits wraps around (msvcrt.dll keeps the low 32 bits of
// the digits' value). glibc's atol works in a 64-bit long and stops at its
// limits instead, so elsewhere the same conversion is done here by hand.
std::int32_t Atoi(const char* text) noexcept;
std::int32_t Atol(const char* text) noexcept;

// msvcrt.dll's atof reads a decimal number alone: blanks, a sign, digits with
// a decimal point, and an exponent after e, E, d or D. glibc's also reads
// hexadecimal numbers, "inf" and "nan" and no d exponent, so elsewhere the
// part Windows reads is handed on by itself, the exponent with an e.
double Atof(const char* text);

}  // namespace tarvex::platform
