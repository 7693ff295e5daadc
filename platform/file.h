// These functions read files. Paths are ANSI byte strings; '\' and '/' both
// separate steps.
#pragma once
#include <cstdint>

#include "platform/syscalls.h"

namespace tarvex::platform {

inline std::uint32_t FileOpen(const char* path, FileHandle* file, std::uint64_t* size = nullptr) {
  return Sys().fileOpen(path, file, size);
}
inline std::uint32_t FileRead(FileHandle file, void* buffer, std::uint32_t size, std::uint32_t* bytesRead) {
  return Sys().fileRead(file, buffer, size, bytesRead);
}
inline std::uint32_t FileClose(FileHandle file) { return Sys().fileClose(file); }

}  // namespace tarvex::platform
