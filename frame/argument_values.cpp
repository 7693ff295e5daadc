#include <cstdint>
#include <cstring>

#include "frame/argument_values.h"
#include "platform/c_numbers.h"

namespace tarvex {

namespace {

template <typename T>
unsigned char* Put(unsigned char* destination, const T& value) noexcept {
  std::memcpy(destination, &value, sizeof value);
  return destination + sizeof value;
}

template <std::size_t Width>
unsigned char* CopySlot(unsigned char* destination, const ArgumentSlot& source) noexcept {
  std::memcpy(destination, source.bytes, Width);
  return destination + Width;
}

// Returns the value of a hexadecimal digit of either case, or -1 for any
// other byte.
constexpr int HexValue(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

unsigned char* ConvertArgument(unsigned char* destination, char code, char* token, std::size_t length) {
  switch (code) {
    case argTypeShort:
      return Put(destination, static_cast<std::uint32_t>(static_cast<std::uint16_t>(platform::Atoi(token))));
    case argTypeLong:
      return Put(destination, platform::Atol(token));
    case argTypeFloat:
      return Put(destination, static_cast<float>(platform::Atof(token)));
    case argTypeDouble:
      return Put(destination, platform::Atof(token));
    case argTypeText:
      return Put(destination, DecodeArgumentText(token, length));
    default:
      return nullptr;
  }
}

unsigned char* StoreArgumentValue(unsigned char* destination, char code, const ArgumentSlot& source) {
  static_assert(sizeof(char*) <= sizeof(ArgumentSlot), "a slot holds a text pointer");
  // Each width is copied as a constant, so that the copy is a move or two.
  switch (code) {
    case argTypeShort: {
      std::uint32_t widened;
      std::memcpy(&widened, source.bytes, sizeof widened);
      return Put(destination, widened & 0xFFFFu);
    }
    case argTypeLong:
    case argTypeFloat:
      return CopySlot<4>(destination, source);
    case argTypeDouble:
      return CopySlot<8>(destination, source);
    case argTypeText:
      return CopySlot<sizeof(char*)>(destination, source);
    default:
      return nullptr;
  }
}

char* DecodeArgumentText(char* text, std::size_t length) noexcept {
  // The bytes in front of the first '+' or '%' stand for themselves, and most
  // texts hold neither.
  char* plus = static_cast<char*>(std::memchr(text, '+', length));
  char* percent = static_cast<char*>(std::memchr(text, '%', length));
  if (plus == nullptr && percent == nullptr) return text;
  char* out = plus == nullptr || (percent != nullptr && percent < plus) ? percent : plus;
  const char* in = out;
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
