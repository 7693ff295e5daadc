/*
 * Builds a registry file that maps "/" to the web root and names it in an environment variable.
 * PublishWebRoot completes the file before it sets the variable, so the variable never names a
 * half-written one. A failure after the file is created removes it again and leaves *written
 * empty.
 */
#include "host/registry_file.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace tarvex::host {
namespace {

// A REG_SZ value as regedit writes it: backslash and double quote escaped.
std::string QuoteRegistryString(const std::string& text) {
  std::string quoted = "\"";
  for (const char c : text) {
    // The backslash goes in front of the character, so C:\www becomes "C:\\www".
    if (c == '\\' || c == '"') quoted += '\\';
    quoted += c;
  }
  return quoted + '"';
}

bool WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // Zero counts as failure too, or the loop could go round without progress.
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::string RegistryFileText(const std::string& webRoot) {
  return "Windows Registry Editor Version 5.00\n"
         "\n"
         "[" +
         std::string(kVirtualRootsKey) + "]\n" + QuoteRegistryString("/") + "=" +
         QuoteRegistryString(webRoot + ",,201") + "\n";
}

bool PublishWebRoot(const std::string& webRoot, std::string* written, std::string* error) {
  written->clear();
  if (const char* preset = std::getenv(kRegistryVariable); preset != nullptr && *preset != '\0') return true;

  std::error_code ec;
  std::filesystem::path directory = std::filesystem::temp_directory_path(ec);
  // The lookup fails when, for example, TMPDIR names no directory.
  if (ec) directory = "/tmp";
  std::string path = (directory / "tarvex-host-XXXXXX.reg").string();
  const int fd = ::mkstemps(path.data(), 4);
  if (fd < 0) {
    *error = "cannot create the registry file " + path + ": " + std::strerror(errno);
    return false;
  }
  const bool ok = WriteAll(fd, RegistryFileText(webRoot));
  // Kept because close may change errno before the message is built.
  const int writeErrno = errno;
  if (::close(fd) != 0 || !ok) {
    *error = "cannot write the registry file " + path + ": " + std::strerror(ok ? errno : writeErrno);
    ::unlink(path.c_str());
    return false;
  }
  // The 1 allows overwriting, which is needed when the variable exists but is empty, since that
  // counts as unset above.
  if (::setenv(kRegistryVariable, path.c_str(), 1) != 0) {
    *error = std::string("cannot set ") + kRegistryVariable + ": " + std::strerror(errno);
    ::unlink(path.c_str());
    return false;
  }
  *written = path;
  return true;
}

}  // namespace tarvex::host
