// The registry as the module reads it: a .reg file, named by TARVEX_REGISTRY,
// that maps the server's root URL "/" to the web root like the real server's
// Virtual Roots key does.
#pragma once
#include <string>

namespace tarvex::host {

inline constexpr const char* kRegistryVariable = "TARVEX_REGISTRY";
inline constexpr const char* kVirtualRootsKey =
    "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\W3SVC\\Parameters\\Virtual Roots";

// The file's text: the key and the value "/" = "DIR,,201" (read access, scripts allowed).
std::string RegistryFileText(const std::string& webRoot);

// Unless TARVEX_REGISTRY is set already, writes the file into the temporary
// directory and sets TARVEX_REGISTRY to it. *written is the file this call
// created (empty when the variable was set before), for removal at exit.
bool PublishWebRoot(const std::string& webRoot, std::string* written, std::string* error);

}  // namespace tarvex::host
