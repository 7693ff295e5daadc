#include "service/script_file.h"

#include <cstring>
#include <limits>

#include "frame/ansi_text.h"
#include "platform/exceptions.h"
#include "platform/file.h"
#include "platform/memory.h"

namespace tarvex {

namespace {

constexpr std::size_t kContentAlignment = 64;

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

ScriptContent::~ScriptContent() { platform::HeapFree(heapBlock_); }

void ScriptContent::Reserve(std::size_t capacity) {
  if (capacity <= capacity_) return;
  if (capacity > std::numeric_limits<std::size_t>::max() - 1 - kContentAlignment) throw CMemoryException();
  void* block = platform::HeapAllocate(capacity + 1 + kContentAlignment);
  if (block == nullptr) throw CMemoryException();
  const auto address = reinterpret_cast<std::uintptr_t>(block);
  char* aligned = static_cast<char*>(block) + (kContentAlignment - address % kContentAlignment) % kContentAlignment;
  std::memcpy(aligned, data_, length_);
  platform::HeapFree(heapBlock_);
  heapBlock_ = block;
  data_ = aligned;
  capacity_ = capacity;
}

bool ScriptContent::Read(const char* path) {
  platform::FileHandle handle = nullptr;
  std::uint64_t size = platform::kFileSizeUnknown;
  if (platform::FileOpen(path, &handle, &size) != 0) return false;
  OpenFile file(handle);
  const bool sized = size < std::numeric_limits<std::size_t>::max();
  if (sized) Reserve(static_cast<std::size_t>(size) + 1);

  std::uint64_t offset = 0;  // bytes read from the file, cut ones included
  for (;;) {
    // Up to the one byte past the size, which only a grown file delivers.
    std::uint32_t ask = kReadChunk;
    if (sized && size + 1 > offset && size + 1 - offset < ask) ask = static_cast<std::uint32_t>(size + 1 - offset);
    if (capacity_ - length_ < ask) Reserve(capacity_ * 2 > length_ + ask ? capacity_ * 2 : length_ + ask);
    char* chunk = data_ + length_;
    std::uint32_t got = 0;
    const std::uint32_t error = platform::FileRead(file.Get(), chunk, ask, &got);
    if (error != 0) throw CFileException(error);
    if (got == 0) break;
    const void* nul = std::memchr(chunk, '\0', got);
    length_ += nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - chunk) : got;
    offset += got;
    // A regular file that gives less than asked at its size has ended.
    if (sized && got < ask && offset >= size) break;
  }
  data_[length_] = '\0';
  file.Close();
  return true;
}

std::string ReadScriptFile(const char* path) {
  ScriptContent content;
  if (!content.Read(path)) {
    std::string failure;
    failure.append(kOpenFileError).append("<BR>").append("FileName: ").append(path);
    failure.append("<BR><FONT COLOR=#FF0000>Please contact with WebMaster</FONT>");
    return failure;
  }
  return std::string(content.Text());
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
