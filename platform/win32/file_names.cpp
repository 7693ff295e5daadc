#include <windows.h>

#include "platform/file_names.h"

namespace tarvex::platform {
namespace {

constexpr int kStepArea = 512;  // a step of a path the system opens is shorter

// Converts the step to UTF-16 as the system converts a path; returns -1 when
// it does not fit.
int Widen(std::string_view text, WCHAR* wide) noexcept {
  if (text.empty()) return 0;
  if (text.size() > static_cast<std::size_t>(kStepArea)) return -1;
  const int length = ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide, kStepArea);
  return length > 0 ? length : -1;
}

}  // namespace

bool SameFileName(std::string_view left, std::string_view right) noexcept {
  WCHAR l[kStepArea];
  WCHAR r[kStepArea];
  const int leftLength = Widen(left, l);
  const int rightLength = Widen(right, r);
  if (leftLength < 0 || rightLength < 0) return left == right;
  // The ordinal comparison without case is the file system's own.
  return ::CompareStringOrdinal(l, leftLength, r, rightLength, TRUE) == CSTR_EQUAL;
}

bool IsDeviceDigit(std::string_view character) noexcept {
  WCHAR wide[kStepArea];
  if (Widen(character, wide) != 1) return false;
  return (wide[0] >= L'0' && wide[0] <= L'9') || wide[0] == 0x00B9 || wide[0] == 0x00B2 || wide[0] == 0x00B3;
}

}  // namespace tarvex::platform
