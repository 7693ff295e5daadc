// On Windows, other readers may share an open file; writers are still
// refused. Only disk files count: a device or a pipe name fails at once.
#include <windows.h>

#include "platform/error_codes.h"
#include "platform/native_calls.h"

namespace tarvex::platform::native {

std::uint32_t FileOpen(const char* path, FileHandle* file, std::uint64_t* size) {
  if (path == nullptr || file == nullptr) return kErrorInvalidParameter;
  SECURITY_ATTRIBUTES security = {sizeof security, nullptr, TRUE};
  HANDLE handle = ::CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, &security, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return ::GetLastError();
  if (::GetFileType(handle) != FILE_TYPE_DISK) {
    ::CloseHandle(handle);
    return kErrorAccessDenied;
  }
  *file = handle;
  if (size != nullptr) {
    LARGE_INTEGER length;
    *size = ::GetFileSizeEx(handle, &length) ? static_cast<std::uint64_t>(length.QuadPart) : kFileSizeUnknown;
  }
  return kErrorSuccess;
}

std::uint32_t FileRead(FileHandle file, void* buffer, std::uint32_t size, std::uint32_t* bytesRead) {
  if (bytesRead == nullptr) return kErrorInvalidParameter;
  DWORD count = 0;
  BOOL ok = ::ReadFile(static_cast<HANDLE>(file), buffer, size, &count, nullptr);
  *bytesRead = ok ? count : 0;
  return ok ? kErrorSuccess : ::GetLastError();
}

std::uint32_t FileClose(FileHandle file) {
  return ::CloseHandle(static_cast<HANDLE>(file)) ? kErrorSuccess : ::GetLastError();
}

}  // namespace tarvex::platform::native
