// Where the request log goes: standard error, or a file that is opened again
// by its name on request, so that a log rotation can move the old one away.
#pragma once
#include <cstdio>
#include <mutex>
#include <string>

namespace tarvex::host {

class RequestLog {
 public:
  RequestLog() = default;
  RequestLog(const RequestLog&) = delete;
  RequestLog& operator=(const RequestLog&) = delete;
  ~RequestLog();

  // From now on, appends to the file at path, made if missing; on failure
  // *error holds one line and the log stays where it was.
  bool Open(const std::string& path, std::string* error);
  // Opens the file again by the same name: after a rotation, a fresh one.
  // Without a file there is nothing to do.
  bool Reopen(std::string* error);
  // One line, whole even when several threads write at once.
  void Write(std::string line);

 private:
  std::mutex mutex_;
  std::string path_;
  std::FILE* file_ = nullptr;  // nullptr: standard error
};

}  // namespace tarvex::host
