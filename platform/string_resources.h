// The module's string resources are looked up by number.
#pragma once
#include <cstdint>

namespace tarvex::platform {

// Works as LoadStringA does: copies at most size - 1 characters and a NUL,
// and returns the number of characters copied, or 0 when the module has no
// such string.
int LoadResourceString(std::uint32_t id, char* buffer, int size) noexcept;

// Makes a module handle the source of the string resources (Windows; the
// default, and what a null handle restores, is the module holding this code).
// Elsewhere it has no effect.
void SetResourceModule(void* moduleHandle) noexcept;

}  // namespace tarvex::platform
