#include <windows.h>

#include "platform/text_compare.h"

namespace tarvex::platform {

int CompareNoCase(const char* left, const char* right) noexcept { return ::lstrcmpiA(left, right); }

}  // namespace tarvex::platform
