// The native module reads the registry from the .reg file that
// TARVEX_REGISTRY names; a file the user named is used as it is.
#include "host/web_root/published_web_root.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "host/posix/registry_file.h"

namespace tarvex::host {
namespace {

// write may take only part of the text, so done marks where the next call goes on. A call that a
// signal interrupted is tried again.
bool WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

bool PublishedWebRoot::Publish(const std::string& webRoot, std::string* error) {
  // A file from an earlier Publish goes first, since made_ can remember only one.
  Withdraw();
  if (const char* preset = std::getenv(kRegistryVariable); preset != nullptr && *preset != '\0') return true;

  std::error_code ec;
  std::filesystem::path directory = std::filesystem::temp_directory_path(ec);
  if (ec) directory = "/tmp";
  std::string path = (directory / "tarvex-host-XXXXXX.reg").string();
  // The 4 is the length of ".reg", which must follow the six X's. The call puts the chosen name
  // into path itself, so later steps use the real file.
  const int fd = ::mkstemps(path.data(), 4);
  if (fd < 0) {
    *error = "cannot create the registry file " + path + ": " + std::strerror(errno);
    return false;
  }
  const bool ok = WriteAll(fd, RegistryFileText(webRoot));
  // Saved because close may overwrite errno, and the message below needs the cause of the failed
  // write.
  const int writeErrno = errno;
  if (::close(fd) != 0 || !ok) {
    *error = "cannot write the registry file " + path + ": " + std::strerror(ok ? errno : writeErrno);
    ::unlink(path.c_str());
    return false;
  }
  if (::setenv(kRegistryVariable, path.c_str(), 1) != 0) {
    *error = std::string("cannot set ") + kRegistryVariable + ": " + std::strerror(errno);
    ::unlink(path.c_str());
    return false;
  }
  // Set only once everything has worked, so Withdraw removes a file made here and leaves a user's
  // own alone.
  made_ = path;
  return true;
}

void PublishedWebRoot::Withdraw() noexcept {
  if (made_.empty()) return;
  ::unlink(made_.c_str());
  made_.clear();
}

}  // namespace tarvex::host
