#include "host/http/request_log.h"

#include <cerrno>
#include <cstring>

#include "host/log.h"

namespace tarvex::host {

RequestLog::~RequestLog() {
  if (file_ != nullptr) std::fclose(file_);
}

bool RequestLog::Open(const std::string& path, std::string* error) {
  std::FILE* opened = std::fopen(path.c_str(), "ab");
  if (opened == nullptr) {
    *error = "cannot open the access log " + EscapeControls(path) + ": " + std::strerror(errno);
    return false;
  }
  std::FILE* old = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    old = file_;
    file_ = opened;
    path_ = path;
  }
  if (old != nullptr) std::fclose(old);
  return true;
}

bool RequestLog::Reopen(std::string* error) {
  std::string path;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (file_ == nullptr) return true;
    path = path_;
  }
  return Open(path, error);
}

void RequestLog::Write(std::string line) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (file_ == nullptr) {
    LogLine(std::move(line));
    return;
  }
  // A line at a time reaches the file, so that a rotation or a crash cuts none.
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), file_);
  std::fflush(file_);
}

}  // namespace tarvex::host
