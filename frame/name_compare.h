// Methods, command names and argument names are compared without regard to
// case, as the system compares them.
#pragma once
#include <cstring>

#include "platform/text_compare.h"

namespace tarvex {

// True when the two names are equal without regard to case. Equal bytes make
// equal names in every code page, and most requests spell a name as the
// module does, so the system's comparison runs only for the other spellings.
inline bool SameName(const char* left, const char* right) noexcept {
  return std::strcmp(left, right) == 0 || platform::CompareNoCase(left, right) == 0;
}

}  // namespace tarvex
