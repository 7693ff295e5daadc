#include "platform/syscalls.h"

#include <cstdlib>

#include "platform/native_calls.h"

namespace tarvex::platform {
namespace {

void* HeapAllocateC(std::size_t size) { return std::malloc(size); }
void* HeapResizeC(void* block, std::size_t size) { return std::realloc(block, size); }
void HeapFreeC(void* block) { std::free(block); }
void* OperatorNewC(std::size_t size) { return std::malloc(size == 0 ? 1 : size); }
void OperatorDeleteC(void* block) { std::free(block); }

// Both tables are constant-initialised, so they are complete before any
// static constructor of the module runs.
constexpr SysCalls kDefaults = {
    native::FileOpen,     native::FileRead,      native::FileClose,
    native::RegistryOpen, native::RegistryQuery, native::RegistryClose,
    HeapAllocateC,        HeapResizeC,           HeapFreeC,
    native::LockCreate,   native::LockDestroy,
    OperatorNewC,         OperatorDeleteC,
};

SysCalls live = kDefaults;

}  // namespace

SysCalls& Sys() { return live; }
const SysCalls& DefaultSysCalls() { return kDefaults; }

}  // namespace tarvex::platform
