#include "frame/argument_values.h"

namespace tarvex {

namespace {

// Value of a hexadecimal digit of either case, -1 for any other byte.
constexpr int HexValue(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

char* DecodeArgumentText(char* text) noexcept {
  const char* in = text;
  char* out = text;
  while (*in != '\0') {
    const char c = *in++;
    if (c == '+') {
      *out++ = ' ';
    } else if (c != '%') {
      *out++ = c;
    } else {
      // A broken escape becomes '?' and swallows what it consumed of the
      // following bytes; the end of the text is never a digit.
      const int high = HexValue(*in);
      if (*in == '\0') {
        *out++ = '?';
        break;
      }
      ++in;
      if (high < 0) {
        *out++ = '?';
        continue;
      }
      const int low = HexValue(*in);
      if (*in == '\0') {
        *out++ = '?';
        break;
      }
      ++in;
      *out++ = low < 0 ? '?' : static_cast<char>(high * 16 + low);
    }
  }
  *out = '\0';
  return text;
}

}  // namespace tarvex
