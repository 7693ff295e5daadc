#include <windows.h>

#include "platform/whole_characters.h"

namespace tarvex::platform {

bool IsWholeText(std::string_view text) noexcept {
  if (text.empty()) return true;
  // Only the count is asked for: the conversion fails on the first broken character.
  return ::MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), nullptr,
                               0) > 0;
}

}  // namespace tarvex::platform
