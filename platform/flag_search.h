// FindFlagged finds the first place in a text that holds a NUL, a given byte,
// or the start of a given pair of bytes; the scan of a script runs on it as
// the script is read. It compares 64 or 32 bytes at a time where the processor
// can, 16 where it cannot, and chooses the width on the first search.
#pragma once
#include <cstddef>

namespace tarvex::platform {

// FlagBytes says what a search flags besides every NUL: each anchor byte and,
// while pairs are sought, each place where pair[0] is followed by pair[1].
struct FlagBytes {
  unsigned char anchor;
  unsigned char pair[2];
};

// A search may read this many bytes past the NUL that ends it, so the text's
// storage must hold them (of any value).
inline constexpr std::size_t kFlagSearchOverrun = 256;

// Returns the first flagged place at or after pos; text must hold a NUL at or
// after pos, which ends the search.
std::size_t FindFlagged(const unsigned char* text, std::size_t pos, const FlagBytes& bytes, bool seekPair) noexcept;

// Returns the width in bytes of the vectors the searches run on: 64, 32 or 16.
std::size_t FlagSearchVectorBytes() noexcept;

// For tests: makes the searches run on vectors of vectorBytes (16, 32 or
// 64). Returns false, changing nothing, when the processor cannot run that
// width. Call only while no search runs.
bool UseFlagSearchWidthForTesting(std::size_t vectorBytes) noexcept;
// For tests: puts the processor's own search back, the widest it runs.
void UseProcessorFlagSearchForTesting() noexcept;

}  // namespace tarvex::platform
