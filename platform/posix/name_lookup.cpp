#include "platform/posix/name_lookup.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/file_names.h"

namespace tarvex::platform::posix {
namespace {

// A step cannot be longer than an entry's name (NAME_MAX).
constexpr std::size_t kNameArea = 256;

int OpenAt(int directory, const char* name, int flags) noexcept {
  int fd;
  do {
    fd = ::openat(directory, name, flags);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Finds the entry of directory that matches step without regard to case, the
// first in byte order, and puts it into name; returns false when there is none.
bool FindEntry(int directory, std::string_view step, char (&name)[kNameArea]) noexcept {
  const int listed = ::dup(directory);
  if (listed < 0) return false;
  DIR* entries = ::fdopendir(listed);
  if (entries == nullptr) {
    ::close(listed);
    return false;
  }
  bool found = false;
  while (const dirent* entry = ::readdir(entries)) {
    const std::string_view candidate = entry->d_name;
    if (candidate == "." || candidate == ".." || candidate.size() >= kNameArea) continue;
    if (!SameFileName(candidate, step)) continue;
    if (!found || std::strcmp(entry->d_name, name) < 0) {
      std::memcpy(name, entry->d_name, candidate.size() + 1);
      found = true;
    }
  }
  ::closedir(entries);
  return found;
}

// Opens one step in directory: its own entry, else a case-blind match.
int OpenStep(int directory, std::string_view step, int flags) noexcept {
  char name[kNameArea];
  if (step.size() >= kNameArea) {
    errno = ENAMETOOLONG;
    return -1;
  }
  std::memcpy(name, step.data(), step.size());
  name[step.size()] = '\0';
  int fd = OpenAt(directory, name, flags);
  if (fd >= 0 || errno != ENOENT) return fd;
  if (!FindEntry(directory, step, name)) {
    errno = ENOENT;
    return -1;
  }
  return OpenAt(directory, name, flags);
}

}  // namespace

int OpenWithoutCase(const char* path, int flags) noexcept {
  const std::string_view whole = path;
  int directory = OpenAt(AT_FDCWD, whole.empty() || whole[0] != '/' ? "." : "/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::size_t pos = 0;
  while (directory >= 0) {
    while (pos < whole.size() && whole[pos] == '/') ++pos;
    std::size_t end = whole.find('/', pos);
    if (end == std::string_view::npos) end = whole.size();
    std::size_t next = end;
    while (next < whole.size() && whole[next] == '/') ++next;
    const std::string_view step = whole.substr(pos, end - pos);
    const bool last = next == whole.size();
    const int fd = OpenStep(directory, step, last ? flags : O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int error = errno;
    ::close(directory);
    errno = error;
    if (last) return fd;
    directory = fd;
    pos = next;
  }
  return -1;
}

}  // namespace tarvex::platform::posix
