/*
 * Packs typed argument values one after another into a caller's byte area, either from token text
 * or from a slot filled earlier. Each call returns the position behind its value, where the next
 * one goes, or null for a type code it has no case for. Both ways must give a code the same width.
 */
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "frame/argument_values.h"

namespace tarvex {

namespace {

template <typename T>
unsigned char* Put(unsigned char* destination, const T& value) noexcept {
  // Nothing pads the values, so a double behind a long starts at offset 4; memcpy needs no
  // alignment.
  std::memcpy(destination, &value, sizeof value);
  return destination + sizeof value;
}

}  // namespace

unsigned char* ConvertArgument(unsigned char* destination, char code, char* token) {
  switch (code) {
    case argTypeShort:
      // Cut to 16 bits and zero-extended to 4 bytes: -1 is stored as 65535.
      return Put(destination, static_cast<std::uint32_t>(static_cast<std::uint16_t>(std::atoi(token))));
    case argTypeLong:
      return Put(destination, static_cast<std::int32_t>(std::atol(token)));
    case argTypeFloat:
      return Put(destination, static_cast<float>(std::atof(token)));
    case argTypeDouble:
      return Put(destination, std::atof(token));
    case argTypeText:
      // Decoding happens in place and only the pointer is stored, so the token's buffer must
      // outlive the value.
      return Put(destination, DecodeArgumentText(token));
    default:
      return nullptr;
  }
}

unsigned char* StoreArgumentValue(unsigned char* destination, char code, const ArgumentSlot& source) {
  static_assert(sizeof(char*) <= sizeof(ArgumentSlot), "a slot holds a text pointer");
  std::size_t width = 0;
  switch (code) {
    case argTypeShort: {
      std::uint32_t widened;
      std::memcpy(&widened, source.bytes, sizeof widened);
      return Put(destination, widened & 0xFFFFu);
    }
    case argTypeLong:
    case argTypeFloat:
      width = 4;
      break;
    case argTypeDouble:
      width = 8;
      break;
    case argTypeText:
      width = sizeof(char*);
      break;
    default:
      return nullptr;
  }
  std::memcpy(destination, source.bytes, width);
  return destination + width;
}

}  // namespace tarvex
