#include "platform/text_compare.h"

namespace tarvex::platform {
namespace {

int Fold(unsigned char c) noexcept { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

}  // namespace

int CompareNoCase(const char* left, const char* right) noexcept {
  const auto* l = reinterpret_cast<const unsigned char*>(left);
  const auto* r = reinterpret_cast<const unsigned char*>(right);
  while (*l != 0 && Fold(*l) == Fold(*r)) {
    ++l;
    ++r;
  }
  return Fold(*l) - Fold(*r);
}

}  // namespace tarvex::platform
