#include "service/script_file.h"

#include <cstring>

#include "frame/ansi_text.h"
#include "platform/exceptions.h"
#include "platform/file.h"

namespace tarvex {

namespace {

constexpr std::uint32_t kReadChunk = 65535;  // leaves room for the NUL behind a chunk

// Closes the file on every way out; a failed close is an error only when no
// other error is already on its way.
class OpenFile {
 public:
  explicit OpenFile(platform::FileHandle file) : file_(file) {}
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile() {
    if (file_ != nullptr) platform::FileClose(file_);
  }
  platform::FileHandle Get() const { return file_; }
  void Close() {
    const std::uint32_t error = platform::FileClose(file_);
    file_ = nullptr;
    if (error != 0) throw CFileException(error);
  }

 private:
  platform::FileHandle file_;
};

}  // namespace

std::string ReadScriptFile(const char* path) {
  platform::FileHandle handle = nullptr;
  if (platform::FileOpen(path, &handle) != 0) {
    std::string failure;
    failure.append(kOpenFileError).append("<BR>").append("FileName: ").append(path);
    failure.append("<BR><FONT COLOR=#FF0000>Please contact with WebMaster</FONT>");
    return failure;
  }
  OpenFile file(handle);
  std::string content;
  char buffer[kReadChunk + 1];
  for (;;) {
    std::uint32_t got = 0;
    const std::uint32_t error = platform::FileRead(file.Get(), buffer, kReadChunk, &got);
    if (error != 0) throw CFileException(error);
    if (got == 0) break;
    buffer[got] = '\0';
    content.append(buffer, std::strlen(buffer));
  }
  file.Close();
  return content;
}

std::string_view FindBetween(std::string_view content, std::string_view pattern1, std::string_view pattern2,
                             std::string& notFound) {
  const std::size_t first = FindAnsiText(content, pattern1);
  if (first == kNotFound) {
    notFound.assign(kNotFoundMarker).append(" ==> Pattern1: ").append(pattern1);
    return {};
  }
  const std::string_view rest = content.substr(first + pattern1.size());
  const std::size_t second = FindAnsiText(rest, pattern2);
  if (second == kNotFound) {
    notFound.assign(kNotFoundMarker).append(" (after pattern1) ==> Pattern2: ").append(pattern2);
    return {};
  }
  return rest.substr(0, second);
}

std::string ExtractBetween(std::string_view content, std::string_view pattern1, std::string_view pattern2) {
  std::string notFound;
  const std::string_view between = FindBetween(content, pattern1, pattern2, notFound);
  return notFound.empty() ? std::string(between) : notFound;
}

}  // namespace tarvex
