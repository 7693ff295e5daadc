// Numbers of the module's string resources.
#pragma once

namespace tarvex::resources {

// Being inline constexpr, these constants can be included by several sources without duplicate
// definitions; apart from the description at 102, the numbers run without a gap from 62161 to
// 62168.
inline constexpr unsigned kExtensionDescription = 102;
inline constexpr unsigned kErrorTitle = 62161;
inline constexpr unsigned kErrorGeneric = 62162;
inline constexpr unsigned kErrorBadRequest = 62163;
inline constexpr unsigned kErrorAuthRequired = 62164;
inline constexpr unsigned kErrorForbidden = 62165;
inline constexpr unsigned kErrorNotFound = 62166;
inline constexpr unsigned kErrorServerError = 62167;
inline constexpr unsigned kErrorNotImplemented = 62168;

}  // namespace tarvex::resources
