#include "service/script_file.h"

#include <utility>

#include "frame/ansi_text.h"
#include "platform/exceptions.h"
#include "platform/file.h"

namespace tarvex {

namespace {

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

bool ReadScriptChunks(const char* path, ChunkReceiver& receiver) {
  platform::FileHandle handle = nullptr;
  std::uint64_t size = platform::kFileSizeUnknown;
  if (platform::FileOpen(path, &handle, &size) != 0) return false;
  OpenFile file(handle);
  const bool sized = size != platform::kFileSizeUnknown;

  std::uint64_t offset = 0;  // counts the bytes read from the file, cut ones included
  for (;;) {
    // A read asks for up to the one byte past the size, which only a grown
    // file delivers.
    std::uint32_t ask = kReadChunk;
    if (sized && size + 1 > offset && size + 1 - offset < ask) ask = static_cast<std::uint32_t>(size + 1 - offset);
    char* const chunk = receiver.Room();
    std::uint32_t got = 0;
    const std::uint32_t error = platform::FileRead(file.Get(), chunk, ask, &got);
    if (error != 0) throw CFileException(error);
    if (got == 0) break;
    chunk[got] = '\0';
    receiver.Take(got);
    offset += got;
    // A regular file that gives less than asked at its size has ended.
    if (sized && got < ask && offset >= size) break;
  }
  file.Close();
  return true;
}

std::string ReadScriptFile(const char* path) {
  // Each chunk is appended up to its first NUL.
  class Content final : public ChunkReceiver {
   public:
    char* Room() noexcept override { return buffer_; }
    void Take(std::uint32_t) override { text.append(buffer_); }
    std::string text;

   private:
    char buffer_[kReadChunk + 1];
  } content;
  if (!ReadScriptChunks(path, content)) {
    std::string failure;
    failure.append(kOpenFileError).append("<BR>").append("FileName: ").append(path);
    failure.append("<BR><FONT COLOR=#FF0000>Please contact with WebMaster</FONT>");
    return failure;
  }
  return std::move(content.text);
}

std::string MissingStartText(std::string_view pattern1) {
  return std::string(kNotFoundMarker).append(" ==> Pattern1: ").append(pattern1);
}

std::string MissingEndText(std::string_view pattern2) {
  return std::string(kNotFoundMarker).append(" (after pattern1) ==> Pattern2: ").append(pattern2);
}

std::string ExtractBetween(std::string_view content, std::string_view pattern1, std::string_view pattern2) {
  const std::size_t first = FindAnsiText(content, pattern1);
  if (first == kNotFound) return MissingStartText(pattern1);
  const std::string_view rest = content.substr(first + pattern1.size());
  const std::size_t second = FindAnsiText(rest, pattern2);
  if (second == kNotFound) return MissingEndText(pattern2);
  return std::string(rest.substr(0, second));
}

}  // namespace tarvex
