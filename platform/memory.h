// These functions reach the C runtime heap through the system-call table.
#pragma once
#include <cstddef>

#include "platform/syscalls.h"

namespace tarvex::platform {

inline void* HeapAllocate(std::size_t size) { return Sys().heapAllocate(size); }
inline void* HeapResize(void* block, std::size_t size) { return Sys().heapResize(block, size); }
inline void HeapFree(void* block) { Sys().heapFree(block); }

}  // namespace tarvex::platform
