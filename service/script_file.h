// Reading a script file whole, and taking the text between two markers out
// of it. Expected failures come back in band, as fixed message texts.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarvex {

inline constexpr std::string_view kOpenFileError = "Open File Error!!!";
inline constexpr std::string_view kNotFoundMarker = "Not Found!!!";
// The program attribute of a script stands between these two.
inline constexpr std::string_view kProgramMarker = "program=\"";
inline constexpr std::string_view kProgramEnd = "\"";

// A script's content as one request reads it: the file in chunks of 65,535
// bytes, each cut at the first NUL it holds, the chunks joined. The content
// is sized once from the file's size: a script of up to kInlineSize bytes
// stays in the object itself (on the caller's stack), a larger one takes one
// heap block. Only a file that grows while it is read needs more.
class ScriptContent {
 public:
  static constexpr std::size_t kInlineSize = 64 * 1024;
  static constexpr std::uint32_t kReadChunk = 65535;

  ScriptContent() noexcept = default;
  ~ScriptContent();
  ScriptContent(const ScriptContent&) = delete;
  ScriptContent& operator=(const ScriptContent&) = delete;

  // Reads the file at path, exactly as passed in; false when it cannot be
  // opened. Throws CFileException when a read or the close fails after the
  // open, CMemoryException when memory for the content runs out.
  bool Read(const char* path);
  // The content, NUL-terminated and holding no NUL.
  std::string_view Text() const noexcept { return {data_, length_}; }

 private:
  // Makes room for at least capacity content bytes and the NUL behind them,
  // keeping the content.
  void Reserve(std::size_t capacity);

  // 64-byte alignment: the system copies a file into memory several times
  // slower on some processors when the target sits a few bytes off the
  // source's alignment.
  // Room for the script, the one byte more that shows a file grown since its
  // open, and the NUL.
  alignas(64) char inline_[kInlineSize + 2];
  char* data_ = inline_;
  std::size_t length_ = 0;
  std::size_t capacity_ = kInlineSize + 1;
  void* heapBlock_ = nullptr;
};

// The file's content (each chunk cut at a NUL byte it holds), or the
// open-failure text naming the path. Throws CFileException when a read or the
// close fails after the file was opened.
std::string ReadScriptFile(const char* path);

// The text between the first pattern1 and the next pattern2 after it, or a
// not-found text ending in the pattern that was missed.
std::string ExtractBetween(std::string_view content, std::string_view pattern1, std::string_view pattern2);

// The same search without a copy: the text between the markers as a view
// into content, or the not-found text in notFound (and an empty view).
std::string_view FindBetween(std::string_view content, std::string_view pattern1, std::string_view pattern2,
                             std::string& notFound);

}  // namespace tarvex
