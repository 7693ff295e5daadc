#include <windows.h>

#include <string>

#include "platform/error_codes.h"
#include "platform/native_calls.h"
#include "platform/registry.h"

namespace tarvex::platform {

std::uint32_t native::RegistryOpen(const char* subKey, RegistryKey* key) {
  if (key == nullptr) return kErrorInvalidParameter;
  HKEY opened = nullptr;
  LONG status = ::RegOpenKeyExA(HKEY_LOCAL_MACHINE, subKey, 0, KEY_READ, &opened);
  if (status == ERROR_SUCCESS) *key = opened;
  return static_cast<std::uint32_t>(status);
}

std::uint32_t native::RegistryQuery(RegistryKey key, const char* valueName, char* data, std::uint32_t* size) {
  DWORD room = size ? *size : 0;
  LONG status = ::RegQueryValueExA(static_cast<HKEY>(key), valueName, nullptr, nullptr,
                                   reinterpret_cast<BYTE*>(data), size ? &room : nullptr);
  if (size != nullptr) *size = room;
  return static_cast<std::uint32_t>(status);
}

std::uint32_t native::RegistryClose(RegistryKey key) {
  return static_cast<std::uint32_t>(::RegCloseKey(static_cast<HKEY>(key)));
}

std::string SystemMessage(std::uint32_t errorCode) {
  char* text = nullptr;
  DWORD length = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr, errorCode,
                                  0x400, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message;
  if (length != 0 && text != nullptr) {
    try {
      message.assign(text, length);
    } catch (...) {
      ::LocalFree(text);
      throw;
    }
  }
  if (text != nullptr) ::LocalFree(text);
  return message;
}

}  // namespace tarvex::platform
