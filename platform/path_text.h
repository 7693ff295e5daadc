// These functions turn file-system paths of the C++ library into the ANSI
// texts that the module's file calls take, and back. Tools use them to walk a
// directory and then name what they found as a request would.
#pragma once
#include <filesystem>
#include <string>
#include <string_view>

namespace tarvex::platform {

// Gives the path as an ANSI text. Where the system keeps names in UTF-16
// (Windows) they are converted to the ANSI code page without near matches;
// elsewhere a name's bytes are its ANSI text. Returns false when some
// character of the path has no form in the code page: text then holds '?' in
// its place, for showing.
bool AnsiPathText(const std::filesystem::path& path, std::string* text);

// Returns the path that an ANSI text, such as a command-line argument, names.
std::filesystem::path PathFromAnsiText(std::string_view text);

}  // namespace tarvex::platform
