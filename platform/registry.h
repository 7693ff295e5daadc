// These functions make the registry reads the system needs, under
// HKEY_LOCAL_MACHINE.
#pragma once
#include <cstdint>
#include <string>

#include "platform/syscalls.h"

namespace tarvex::platform {

inline std::uint32_t RegistryOpen(const char* subKey, RegistryKey* key) { return Sys().registryOpen(subKey, key); }
inline std::uint32_t RegistryQuery(RegistryKey key, const char* valueName, char* data, std::uint32_t* size) {
  return Sys().registryQuery(key, valueName, data, size);
}
inline std::uint32_t RegistryClose(RegistryKey key) { return Sys().registryClose(key); }

// Returns the system's message text for an error code (FormatMessage on
// Windows), or an empty text when the system has none.
std::string SystemMessage(std::uint32_t errorCode);

}  // namespace tarvex::platform
