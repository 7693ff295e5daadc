#include "platform/dynamic_library.h"

#include <windows.h>

namespace tarvex::platform {

LoadedModule* LoadModule(const char* path, std::string* error) noexcept {
  HMODULE handle = LoadLibraryA(path);
  if (handle == nullptr && error != nullptr) *error = "LoadLibrary failed with error " + std::to_string(GetLastError());
  return reinterpret_cast<LoadedModule*>(handle);
}

void* FindExport(LoadedModule* module, const char* name) noexcept {
  return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(module), name));
}

void UnloadModule(LoadedModule* module) noexcept {
  if (module != nullptr) FreeLibrary(reinterpret_cast<HMODULE>(module));
}

}  // namespace tarvex::platform
