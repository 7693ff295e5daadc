// Argument values are converted and laid out in the argument area one behind
// the other, in the order of the type codes, each as wide as its type (a
// short is widened to 32 bits with zeros).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "frame/command_map.h"

namespace tarvex {

// A call's arguments are laid out in a stack area of this size; a command's
// arguments must fit, which is checked when its entry is built.
inline constexpr std::size_t kArgumentAreaSize = 128;

// Returns the bytes one argument of the type code takes in the area: 4 for
// codes 1, 2, 3, a pointer for 5, 8 for 4, a pointer and 32 bits for 7; 0 for
// any other.
constexpr std::size_t ArgumentSize(char code) noexcept {
  switch (code) {
    case argTypeShort:
    case argTypeLong:
    case argTypeFloat:
      return 4;
    case argTypeDouble:
      return 8;
    case argTypeText:
      return sizeof(char*);
    case argTypeRaw:
      return sizeof(char*) + sizeof(std::uint32_t);
    default:
      return 0;
  }
}

// Returns the room the arguments of a call take, counting up to the end of
// the text or the first code 6. On the 32-bit build these are the classic 4
// bytes for codes 1, 2, 3 and 5 and 8 for codes 4 and 7; wider pointers make
// codes 5 and 7 wider.
constexpr std::size_t ArgumentBlockSize(const char* typeCodes) noexcept {
  std::size_t size = 0;
  for (const char* code = typeCodes; *code != '\0' && *code != argTypeNone; ++code) size += ArgumentSize(*code);
  return size;
}

// Stores the value of token (length bytes in front of its NUL) converted with
// the type code at destination and returns the position behind it; null for a
// code that takes no token (6, 7, unknown). Numbers are converted as received;
// a text is decoded in place.
unsigned char* ConvertArgument(unsigned char* destination, char code, char* token, std::size_t length);
inline unsigned char* ConvertArgument(unsigned char* destination, char code, char* token) {
  return ConvertArgument(destination, code, token, std::strlen(token));
}

// Copies a value prepared by ConvertArgument in source to destination and
// returns the position behind it; null for a code that has no prepared value.
unsigned char* StoreArgumentValue(unsigned char* destination, char code, const ArgumentSlot& source);

// Decodes '+' and %XX in place ('?' for a broken escape) and returns text;
// length is the bytes in front of its NUL.
char* DecodeArgumentText(char* text, std::size_t length) noexcept;

}  // namespace tarvex
