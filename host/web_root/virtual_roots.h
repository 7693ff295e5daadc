// Where the module finds the web root: like the server it was built for, it
// reads the value "/" of the Virtual Roots key under HKEY_LOCAL_MACHINE.
#pragma once
#include <string>

namespace tarvex::host {

inline constexpr const char* kVirtualRootsSubKey = "SYSTEM\\CurrentControlSet\\Services\\W3SVC\\Parameters\\Virtual Roots";
inline constexpr const char* kRootUrlValue = "/";

// The value that maps the root URL to the web root: "DIR,,201" (read access, scripts allowed).
inline std::string VirtualRootValue(const std::string& webRoot) { return webRoot + ",,201"; }

}  // namespace tarvex::host
