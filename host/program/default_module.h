// DefaultModulePath says where the host looks for the module when none is
// named.
#pragma once
#include <string>

namespace tarvex::host {

// The module beside this program: tarvex.so, or TARVEX.dll on Windows.
std::string DefaultModulePath();

}  // namespace tarvex::host
