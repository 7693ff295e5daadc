// What the Default command needs of a script's content, found as the file is
// read: each chunk is scanned once, while it is still in the cache, for its
// cut (its first NUL), for "Open File Error!!!" and for the program attribute.
// The content itself is never held whole: a chunk is read into the same area
// as the one before, behind the few bytes of it that a match across the joint
// of the two may need.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/flag_search.h"
#include "service/script_file.h"

namespace tarvex {

class ScriptScan final : public ChunkReceiver {
 public:
  ScriptScan() noexcept = default;
  ScriptScan(const ScriptScan&) = delete;
  ScriptScan& operator=(const ScriptScan&) = delete;

  char* Room() noexcept override { return area_ + kKeptRoom; }
  // Throws std::bad_alloc when a long program value cannot be stored.
  void Take(std::uint32_t count) override;

  // Whether the content holds the open-failure text at a character boundary.
  bool OpenFileErrorSeen() const noexcept { return openFileError_; }
  // The text between the first program marker and the next end marker after
  // it, as ExtractBetween finds it in the content; when a marker is missing,
  // an empty view and its not-found text in notFound.
  std::string_view Program(std::string& notFound) const;

 private:
  enum Value { valueNotStarted, valueOpen, valueClosed };

  // The bytes of the content kept before a new chunk: enough for a match of
  // either text that ends in the new chunk.
  static constexpr std::size_t kKept =
      (kOpenFileError.size() > kProgramMarker.size() ? kOpenFileError.size() : kProgramMarker.size()) - 1;
  // The chunk lands on the same 64-byte alignment as in a plain read loop.
  static constexpr std::size_t kKeptRoom = 64;
  static_assert(kKept <= kKeptRoom);
  // Bytes after the chunk's NUL, which the search may read: it needs no
  // bounds. They are zeroed, so it never reads what was not written.
  static constexpr std::size_t kSlack = platform::kFlagSearchOverrun;

  // Looks for the end marker in view[from, cut), taking the value's bytes up
  // to it, or all of them when it is not there.
  void SeekProgramEnd(const char* view, std::size_t from, std::size_t cut);
  void AppendValue(const char* bytes, std::size_t count);

  alignas(64) char area_[kKeptRoom + kReadChunk + 1 + kSlack];
  std::size_t kept_ = 0;            // content bytes held just before Room()
  bool keptStartsCharacter_ = true;  // whether the first of them begins a character
  bool openFileError_ = false;
  Value value_ = valueNotStarted;
  // The value: here while it is short, in longValue_ once it outgrows this.
  char valueArea_[1024];
  std::size_t valueLength_ = 0;
  std::string longValue_;
};

}  // namespace tarvex
