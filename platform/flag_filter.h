// The one algorithm of the flag search, for vectors of any width. A Kind
// names its Vector (a GCC vector of unsigned char) and tells of a vector
// whether any byte of it is zero (AnyZero) and where the first one is
// (FirstZero; the vector's size when there is none). Each test of the filter
// leaves a zero byte where it holds, so the least of the results tells of
// them all, and a round of vectors costs one AnyZero.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/flag_search.h"

namespace tarvex::platform {

// Vectors per round. Scanning a script of 1 MiB as it is read, rounds of 2,
// 4, 8 and 16 vectors cost 17, 15, 15 and 14 us on 32-byte vectors without
// pairs and 24, 22, 21 and 23 us with them (16-byte vectors: 32, 30, 26, 25
// and 48, 46, 43, 48): 8 is best or near it in each, and a longer round makes
// a flagged one dearer to search. A round never spans more than
// kFlagSearchOverrun bytes, so 64-byte vectors go four to a round.
inline constexpr std::size_t kRoundVectors = 8;

template <typename Kind>
struct FlagVectors {
  using Vector = typename Kind::Vector;
  explicit FlagVectors(const FlagBytes& bytes) noexcept
      : anchor(Vector{} + bytes.anchor), first(Vector{} + bytes.pair[0]), second(Vector{} + bytes.pair[1]) {}
  Vector anchor;
  Vector first;
  Vector second;
};

// Sets zeros to hold a zero byte for each flagged place in p[0, width);
// reads p[0, width].
template <typename Kind, bool kSeekPair>
void MarkFlagged(const unsigned char* p, const FlagVectors<Kind>& flags, typename Kind::Vector& zeros) noexcept {
  using Vector = typename Kind::Vector;
  Vector here;
  std::memcpy(&here, p, sizeof here);
  const Vector anchor = here ^ flags.anchor;
  zeros = here < anchor ? here : anchor;  // NUL and the anchor
  if constexpr (kSeekPair) {
    Vector next;
    std::memcpy(&next, p + 1, sizeof next);
    const Vector pair = (here ^ flags.first) | (next ^ flags.second);
    zeros = zeros < pair ? zeros : pair;
  }
}

// The first flagged place at or after pos: a round at a time, then within
// the round that holds one, a vector at a time. The NUL ends every search.
template <typename Kind, bool kSeekPair>
std::size_t FirstFlagged(const unsigned char* text, std::size_t pos, const FlagBytes& bytes) noexcept {
  using Vector = typename Kind::Vector;
  constexpr std::size_t kWidth = sizeof(Vector);
  constexpr std::size_t kRound =
      kRoundVectors * kWidth <= kFlagSearchOverrun ? kRoundVectors * kWidth : kFlagSearchOverrun;
  // A round that holds the NUL reads up to kRound bytes past it.
  static_assert(kRound <= kFlagSearchOverrun);
  const FlagVectors<Kind> flags(bytes);
  // The first vector where it lies, then the rest from a multiple of the
  // width: a load across two cache lines costs two, and the search that
  // flags no pairs is bound by its loads.
  {
    Vector zeros;
    MarkFlagged<Kind, kSeekPair>(text + pos, flags, zeros);
    const std::size_t at = Kind::FirstZero(zeros);
    if (at < kWidth) return pos + at;
    pos += kWidth - reinterpret_cast<std::uintptr_t>(text + pos + kWidth) % kWidth;
  }
  for (;; pos += kRound) {
    Vector least;
    Vector zeros;
    MarkFlagged<Kind, kSeekPair>(text + pos, flags, least);
    // Unrolled at every optimisation level, so each vector's result joins
    // the least by one min, with no branch between vectors.
#pragma GCC unroll 16
    for (std::size_t at = kWidth; at < kRound; at += kWidth) {
      MarkFlagged<Kind, kSeekPair>(text + pos + at, flags, zeros);
      least = least < zeros ? least : zeros;
    }
    if (Kind::AnyZero(least)) break;
  }
  for (;; pos += kWidth) {
    Vector zeros;
    MarkFlagged<Kind, kSeekPair>(text + pos, flags, zeros);
    const std::size_t at = Kind::FirstZero(zeros);
    if (at < kWidth) return pos + at;
  }
}

}  // namespace tarvex::platform
