// These functions read file names as the system reads them.
#pragma once
#include <string_view>

namespace tarvex::platform {

// Returns true when two names of one step name the same entry of a directory:
// they are equal character by character without regard to case, in the file
// system's sense of case (characters that are not whole match only
// themselves).
bool SameFileName(std::string_view left, std::string_view right) noexcept;

// Returns true when the system reads the character (one or two bytes) as the
// digit of a COM or LPT device: 0 to 9, and the superscripts one to three.
bool IsDeviceDigit(std::string_view character) noexcept;

}  // namespace tarvex::platform
