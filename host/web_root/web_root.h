// The host checks the web root it publishes to the module before the module
// loads: a root the module would misread must not start a server that then
// answers every request empty.
#pragma once
#include <cstddef>
#include <optional>
#include <string>

namespace tarvex::host {

// The module reads the registry value "DIR,,201" into 255 bytes, its NUL included.
inline constexpr std::size_t kRegistryValueRoom = 255;

// The directory as an absolute path without links or dot steps, or none with
// *error saying in one line what is wrong with it.
std::optional<std::string> CheckWebRoot(const std::string& given, std::string* error);

}  // namespace tarvex::host
