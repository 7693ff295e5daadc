// These functions read a script file, chunk by chunk or whole, and take the
// text between two markers out of it. Expected failures come back in band, as
// fixed message texts.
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

// Each read of a script asks for at most this many bytes: the unit in which
// a NUL cuts the content.
inline constexpr std::uint32_t kReadChunk = 65535;

// Takes a script's chunks as they are read.
class ChunkReceiver {
 public:
  // Returns where the next chunk is read: room for kReadChunk bytes and a NUL.
  virtual char* Room() noexcept = 0;
  // Takes the count bytes just read into Room(), with a NUL stored after them.
  virtual void Take(std::uint32_t count) = 0;

 protected:
  ~ChunkReceiver() = default;
};

// Reads the file at path, exactly as passed in, to its end, chunk by chunk
// into receiver; false when it cannot be opened. A regular file whose size
// the open reports is read no further than a short read at that size. Throws
// CFileException when a read or the close fails after the open.
bool ReadScriptChunks(const char* path, ChunkReceiver& receiver);

// Returns the file's content (each chunk cut at a NUL byte it holds), or the
// open-failure text naming the path. Throws CFileException when a read or the
// close fails after the file was opened.
std::string ReadScriptFile(const char* path);

// Returns the text between the first pattern1 and the next pattern2 after it,
// or a not-found text ending in the pattern that was missed.
std::string ExtractBetween(std::string_view content, std::string_view pattern1, std::string_view pattern2);

// These give the not-found texts: pattern1 is missing, or pattern2 after it.
std::string MissingStartText(std::string_view pattern1);
std::string MissingEndText(std::string_view pattern2);

}  // namespace tarvex
