#include <windows.h>

#include <atomic>

#include "platform/string_resources.h"

namespace tarvex::platform {
namespace {

std::atomic<HMODULE> resourceModule{nullptr};

// Returns the module this code is linked into: the DLL in production, the
// test program in tests; each carries the string table.
HMODULE OwnModule() noexcept {
  HMODULE module = nullptr;
  ::GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&OwnModule), &module);
  return module;
}

HMODULE ResourceModule() noexcept {
  HMODULE module = resourceModule.load();
  if (module == nullptr) {
    module = OwnModule();
    resourceModule.store(module);
  }
  return module;
}

}  // namespace

int LoadResourceString(std::uint32_t id, char* buffer, int size) noexcept {
  // LoadStringA with no room would not store the NUL.
  if (buffer == nullptr || size <= 0) return 0;
  return ::LoadStringA(ResourceModule(), id, buffer, size);
}

void SetResourceModule(void* moduleHandle) noexcept { resourceModule.store(static_cast<HMODULE>(moduleHandle)); }

}  // namespace tarvex::platform
