#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "tests/platform/ansi_files.h"

namespace tarvex::testing {
namespace {

bool MakeParents(const std::string& path) {
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    if (::mkdir(path.substr(0, slash).c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  return true;
}

}  // namespace

bool WriteAnsiFile(const std::string& root, const std::string& name, const std::string& content) {
  const std::string path = root + "/" + name;
  if (!MakeParents(path)) return false;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool written = ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
  return ::close(fd) == 0 && written;
}

bool LinkAnsiDirectory(const std::string& root, const std::string& name, const std::string& target) {
  const std::string path = root + "/" + name;
  return MakeParents(path) && ::symlink(target.c_str(), path.c_str()) == 0;
}

}  // namespace tarvex::testing
