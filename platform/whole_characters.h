// This check tells whether a text is made of whole characters of the ANSI
// code page.
#pragma once
#include <string_view>

namespace tarvex::platform {

// Returns true when every lead byte of text has a byte after it that
// completes a character, and no byte or pair is one the code page leaves
// undefined; such a text converts to Unicode and back unchanged. The empty
// text is whole.
bool IsWholeText(std::string_view text) noexcept;

}  // namespace tarvex::platform
