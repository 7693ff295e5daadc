// Platform results carry these Win32 error codes on every build.
#pragma once
#include <cstdint>

namespace tarvex::platform {

inline constexpr std::uint32_t kErrorSuccess = 0;
inline constexpr std::uint32_t kErrorInvalidFunction = 1;       // ERROR_INVALID_FUNCTION
inline constexpr std::uint32_t kErrorFileNotFound = 2;          // ERROR_FILE_NOT_FOUND
inline constexpr std::uint32_t kErrorPathNotFound = 3;          // ERROR_PATH_NOT_FOUND
inline constexpr std::uint32_t kErrorTooManyOpenFiles = 4;      // ERROR_TOO_MANY_OPEN_FILES
inline constexpr std::uint32_t kErrorAccessDenied = 5;          // ERROR_ACCESS_DENIED
inline constexpr std::uint32_t kErrorInvalidHandle = 6;         // ERROR_INVALID_HANDLE
inline constexpr std::uint32_t kErrorNotEnoughMemory = 8;       // ERROR_NOT_ENOUGH_MEMORY
inline constexpr std::uint32_t kErrorNotReady = 21;             // ERROR_NOT_READY
inline constexpr std::uint32_t kErrorGenFailure = 31;           // ERROR_GEN_FAILURE
inline constexpr std::uint32_t kErrorSharingViolation = 32;     // ERROR_SHARING_VIOLATION
inline constexpr std::uint32_t kErrorFileExists = 80;           // ERROR_FILE_EXISTS
inline constexpr std::uint32_t kErrorInvalidParameter = 87;     // ERROR_INVALID_PARAMETER
inline constexpr std::uint32_t kErrorDiskFull = 112;            // ERROR_DISK_FULL
inline constexpr std::uint32_t kErrorInsufficientBuffer = 122;  // ERROR_INSUFFICIENT_BUFFER
inline constexpr std::uint32_t kErrorInvalidName = 123;         // ERROR_INVALID_NAME
inline constexpr std::uint32_t kErrorBadPathname = 161;         // ERROR_BAD_PATHNAME
inline constexpr std::uint32_t kErrorFilenameTooLong = 206;     // ERROR_FILENAME_EXCED_RANGE
inline constexpr std::uint32_t kErrorMoreData = 234;            // ERROR_MORE_DATA
inline constexpr std::uint32_t kErrorDirectory = 267;           // ERROR_DIRECTORY
inline constexpr std::uint32_t kErrorRegistryCorrupt = 1009;    // ERROR_BADDB
inline constexpr std::uint32_t kErrorIoDevice = 1117;           // ERROR_IO_DEVICE
inline constexpr std::uint32_t kErrorInvalidIndex = 1413;       // ERROR_INVALID_INDEX
inline constexpr std::uint32_t kErrorCantResolveFilename = 1921;  // ERROR_CANT_RESOLVE_FILENAME

}  // namespace tarvex::platform
