// This header declares the entries of the system-call table that each
// platform implements (in posix/ or win32/); only syscalls.cpp and the
// platform sources use them.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/syscalls.h"

namespace tarvex::platform::native {

std::uint32_t FileOpen(const char* path, FileHandle* file, std::uint64_t* size = nullptr);
std::uint32_t FileRead(FileHandle file, void* buffer, std::uint32_t size, std::uint32_t* bytesRead);
std::uint32_t FileClose(FileHandle file);

std::uint32_t RegistryOpen(const char* subKey, RegistryKey* key);
std::uint32_t RegistryQuery(RegistryKey key, const char* valueName, char* data, std::uint32_t* size);
std::uint32_t RegistryClose(RegistryKey key);

LockState* LockCreate() noexcept;
void LockDestroy(LockState* lock) noexcept;

}  // namespace tarvex::platform::native

namespace tarvex::platform {
struct CodePage;
}

namespace tarvex::platform::native {

// These two functions give the lead bytes of the process's ANSI code page and
// of a given code page; they return false when the platform does not know it.
bool LoadAnsiCodePage(CodePage* page) noexcept;
bool LoadCodePage(std::uint32_t id, CodePage* page) noexcept;

}  // namespace tarvex::platform::native
