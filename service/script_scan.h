// ScriptScan finds what the Default command needs of a script's content as
// the file is read: it scans each chunk once, while the chunk is still in the
// cache, for its cut (its first NUL), for "Open File Error!!!" and for the
// program attribute.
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
  // Take throws std::bad_alloc when a long program value cannot be stored.
  void Take(std::uint32_t count) override;

  // OpenFileErrorSeen tells whether the content holds the open-failure text
  // at a character boundary.
  bool OpenFileErrorSeen() const noexcept { return openFileError_; }
  // Program returns the text between the first program marker and the next
  // end marker after it, as ExtractBetween finds it in the content. When a
  // marker is missing, it returns an empty view and stores that marker's
  // not-found text in notFound.
  std::string_view Program(std::string& notFound) const;

 private:
  // A Value tells whether the scan has met the program marker yet, and the
  // end marker after it.
  enum Value { valueNotStarted, valueOpen, valueClosed };

  // This many bytes of the content are kept before a new chunk, which is
  // enough for a match of either text that ends in the new chunk.
  static constexpr std::size_t kKept =
      (kOpenFileError.size() > kProgramMarker.size() ? kOpenFileError.size() : kProgramMarker.size()) - 1;
  // The chunk lands on the same 64-byte alignment as in a plain read loop.
  static constexpr std::size_t kKeptRoom = 64;
  static_assert(kKept <= kKeptRoom);
  // The search may read this many bytes after the chunk's NUL, so it needs no
  // bounds. They are zeroed, so it never reads what was not written.
  static constexpr std::size_t kSlack = platform::kFlagSearchOverrun;

  // SeekProgramEnd looks for the end marker in view[from, cut) and takes the
  // value's bytes up to it, or all of them when it is not there.
  void SeekProgramEnd(const char* view, std::size_t from, std::size_t cut);
  void AppendValue(const char* bytes, std::size_t count);

  alignas(64) char area_[kKeptRoom + kReadChunk + 1 + kSlack];
  // kept_ counts the content bytes held just before Room(), and
  // keptStartsCharacter_ tells whether the first of them begins a character.
  std::size_t kept_ = 0;
  bool keptStartsCharacter_ = true;
  bool openFileError_ = false;
  Value value_ = valueNotStarted;
  // The value is held here while it is short, and in longValue_ once it
  // outgrows this area.
  char valueArea_[1024];
  std::size_t valueLength_ = 0;
  std::string longValue_;
};

}  // namespace tarvex
