// Case-insensitive comparison of names, as the system compares them.
#pragma once

namespace tarvex::platform {

// 0 when equal without regard to case (lstrcmpiA on Windows; ASCII letters elsewhere).
int CompareNoCase(const char* left, const char* right) noexcept;

}  // namespace tarvex::platform
