// The calls whose failure the module must survive on a request or at load go
// through this one table, so that a test can make them fail or answer them
// from memory (see fault_injection.h): opening, reading and closing a file
// (with everything the open does on its way: the lookup of a name without
// regard to case, the check that it is a regular file), the registry, the
// heap blocks the frame grows, the creation of locks and, in programs that
// route it here, operator new. Production code never writes to it.
//
// Other calls of the operating system are made directly, because a test
// learns nothing from their failure that would be worth a replacement: those
// whose failure the caller already answers in band (the environment and the
// code-page queries read once at load, LoadString, FormatMessage,
// SetErrorMode), those that cannot fail on a valid argument (entering and
// leaving a critical section, lstrcmpiA and the conversions between the code
// page and Unicode), and the loading of a module (LoadLibrary, dlopen), which
// hosts and tools do, never the module itself.
#pragma once
#include <cstddef>
#include <cstdint>

namespace tarvex::platform {

using FileHandle = void*;
using RegistryKey = void*;
struct LockState;

inline constexpr std::uint64_t kFileSizeUnknown = ~std::uint64_t{0};

// Results are Win32 error codes on both builds: 0 is success.
struct SysCalls {
  // fileOpen opens an existing regular file for reading (other readers may
  // share it). size, when not null, receives the file's size as the open
  // found it, or kFileSizeUnknown.
  std::uint32_t (*fileOpen)(const char* path, FileHandle* file, std::uint64_t* size);
  std::uint32_t (*fileRead)(FileHandle file, void* buffer, std::uint32_t size, std::uint32_t* bytesRead);
  std::uint32_t (*fileClose)(FileHandle file);

  // The registry calls work under HKEY_LOCAL_MACHINE, with read access only.
  std::uint32_t (*registryOpen)(const char* subKey, RegistryKey* key);
  // size holds the room in data on the way in, and the bytes stored (the
  // text and its NUL) on the way out.
  std::uint32_t (*registryQuery)(RegistryKey key, const char* valueName, char* data, std::uint32_t* size);
  std::uint32_t (*registryClose)(RegistryKey key);

  // These reach the C runtime heap, for the blocks the frame grows in place.
  void* (*heapAllocate)(std::size_t size);
  void* (*heapResize)(void* block, std::size_t size);
  void (*heapFree)(void* block);

  // lockCreate returns a new initialised lock, or null when memory runs out;
  // lockDestroy ends it.
  LockState* (*lockCreate)();
  void (*lockDestroy)(LockState* lock);

  // These entries are the free store behind operator new and delete, in
  // programs that route them here (platform/operator_new.cpp; the fault-sweep
  // tests do). operatorNew returns null when memory runs out.
  void* (*operatorNew)(std::size_t size);
  void (*operatorDelete)(void* block);
};

// Returns the live table.
SysCalls& Sys();
// Returns the table as the platform built it, for restoring after a test.
const SysCalls& DefaultSysCalls();

}  // namespace tarvex::platform
