// The native module reads the registry from a .reg file, named by
// TARVEX_REGISTRY, that holds the Virtual Roots key; these functions write it.
#pragma once
#include <string>

namespace tarvex::host {

inline constexpr const char* kRegistryVariable = "TARVEX_REGISTRY";

// Returns the file's text: the key and its value "/" = "DIR,,201".
std::string RegistryFileText(const std::string& webRoot);

}  // namespace tarvex::host
