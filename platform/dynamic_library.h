// These functions load a module and find its exports, as a host server does.
#pragma once
#include <string>

namespace tarvex::platform {

struct LoadedModule;

// Returns null when the module cannot be loaded; error then says why.
LoadedModule* LoadModule(const char* path, std::string* error) noexcept;
void* FindExport(LoadedModule* module, const char* name) noexcept;
void UnloadModule(LoadedModule* module) noexcept;

}  // namespace tarvex::platform
