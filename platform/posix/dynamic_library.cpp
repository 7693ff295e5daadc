#include "platform/dynamic_library.h"

#include <dlfcn.h>

namespace tarvex::platform {

LoadedModule* LoadModule(const char* path, std::string* error) noexcept {
  void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr && error != nullptr) {
    const char* reason = dlerror();
    *error = reason != nullptr ? reason : "cannot load module";
  }
  return static_cast<LoadedModule*>(handle);
}

void* FindExport(LoadedModule* module, const char* name) noexcept { return dlsym(module, name); }

void UnloadModule(LoadedModule* module) noexcept {
  if (module != nullptr) dlclose(module);
}

}  // namespace tarvex::platform
