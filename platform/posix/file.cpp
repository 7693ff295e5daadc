// On POSIX, Windows paths are accepted with either separator, and only
// regular files open, so a FIFO or a device never blocks a request.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/code_page.h"
#include "platform/error_codes.h"
#include "platform/native_calls.h"
#include "platform/posix/name_lookup.h"
#include "platform/posix/system_error.h"

namespace tarvex::platform::native {
namespace {

// The handle is the descriptor plus one, so that a null handle is never valid.
FileHandle HandleFromDescriptor(int fd) { return reinterpret_cast<FileHandle>(static_cast<std::intptr_t>(fd) + 1); }
int DescriptorFromHandle(FileHandle file) { return static_cast<int>(reinterpret_cast<std::intptr_t>(file) - 1); }

std::uint32_t LastError() { return posix::Win32ErrorFromErrno(errno); }

// TranslatePath writes the path with '/' for each '\\' into translated, on
// the stack, so that opening a script takes no heap memory. A '\\' that trails
// a lead byte is part of a character, as Windows reads the path, and stays:
// the path must split where the caller's checks split it. Without lead bytes
// the path is copied whole and only its separators are visited.
std::uint32_t TranslatePath(const char* path, char (&translated)[PATH_MAX]) noexcept {
  const CodePage& page = AnsiCodePage();
  const std::size_t length = std::strlen(path);
  if (length >= sizeof translated) return kErrorFilenameTooLong;
  std::memcpy(translated, path, length + 1);
  if (!page.hasLeadBytes) {
    char* const end = translated + length;
    for (char* at = translated; (at = static_cast<char*>(std::memchr(at, '\\', end - at))) != nullptr; ++at) *at = '/';
    return kErrorSuccess;
  }
  for (std::size_t pos = 0; pos < length; ++pos) {
    if (page.leadByte[static_cast<unsigned char>(translated[pos])]) {
      ++pos;  // skips the trail byte, or the NUL after a lead byte that ends the path
    } else if (translated[pos] == '\\') {
      translated[pos] = '/';
    }
  }
  return kErrorSuccess;
}

}  // namespace

std::uint32_t FileOpen(const char* path, FileHandle* file, std::uint64_t* size) {
  if (path == nullptr || file == nullptr) return kErrorInvalidParameter;
  char translated[PATH_MAX];
  const std::uint32_t translation = TranslatePath(path, translated);
  if (translation != kErrorSuccess) return translation;

  // O_NONBLOCK keeps the open of a FIFO without a writer from waiting.
  const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
  int fd;
  do {
    fd = ::open(translated, flags);
  } while (fd < 0 && errno == EINTR);
  // Names differing only in case name the same file, as on Windows.
  if (fd < 0 && errno == ENOENT) fd = posix::OpenWithoutCase(translated, flags);
  if (fd < 0) return LastError();

  struct stat status;
  if (::fstat(fd, &status) != 0) {
    std::uint32_t error = LastError();
    ::close(fd);
    return error;
  }
  if (!S_ISREG(status.st_mode)) {
    ::close(fd);
    return kErrorAccessDenied;  // Windows answers this for a directory
  }
  // O_NONBLOCK may stay: reads of a regular file never wait for a writer.
  *file = HandleFromDescriptor(fd);
  if (size != nullptr) *size = static_cast<std::uint64_t>(status.st_size);
  return kErrorSuccess;
}

std::uint32_t FileRead(FileHandle file, void* buffer, std::uint32_t size, std::uint32_t* bytesRead) {
  if (bytesRead == nullptr) return kErrorInvalidParameter;
  *bytesRead = 0;
  if (file == nullptr) return kErrorInvalidHandle;
  ssize_t count;
  do {
    count = ::read(DescriptorFromHandle(file), buffer, size);
  } while (count < 0 && errno == EINTR);
  if (count < 0) return LastError();
  *bytesRead = static_cast<std::uint32_t>(count);
  return kErrorSuccess;
}

std::uint32_t FileClose(FileHandle file) {
  if (file == nullptr) return kErrorInvalidHandle;
  // Linux releases the descriptor even when close is interrupted; retrying
  // could close a descriptor another thread has just been given.
  if (::close(DescriptorFromHandle(file)) != 0 && errno != EINTR) return LastError();
  return kErrorSuccess;
}

}  // namespace tarvex::platform::native
