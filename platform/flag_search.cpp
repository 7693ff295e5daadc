#include "platform/flag_search.h"

#include <atomic>
#include <cstdint>
#include <initializer_list>

#include "platform/flag_filter.h"
#include "platform/wide_flag_search.h"

namespace tarvex::platform {

namespace {

// Bytes16 compares sixteen bytes at a time: in one SSE2 register on x86, in
// plain code where the processor has no vectors.
struct Bytes16 {
  using Vector = unsigned char __attribute__((vector_size(16)));
  using Words = std::uint64_t __attribute__((vector_size(16)));
  // The first byte of a word is its lowest on the little-endian processors
  // the module is built for.
  static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);

  static bool AnyZero(const Vector& v) noexcept {
    const Words zero = (Words)(v == 0);
    return (zero[0] | zero[1]) != 0;
  }
  static std::size_t FirstZero(const Vector& v) noexcept {
    const Words zero = (Words)(v == 0);
    if (zero[0] != 0) return static_cast<std::size_t>(__builtin_ctzll(zero[0])) / 8;
    if (zero[1] != 0) return 8 + static_cast<std::size_t>(__builtin_ctzll(zero[1])) / 8;
    return sizeof(Vector);
  }
};

[[gnu::flatten]] std::size_t NarrowSearch(const unsigned char* text, std::size_t pos, const FlagBytes& bytes,
                                          bool seekPair) noexcept {
  return seekPair ? FirstFlagged<Bytes16, true>(text, pos, bytes) : FirstFlagged<Bytes16, false>(text, pos, bytes);
}

// Returns the widest search the processor runs.
FlagSearch ForThisProcessor() noexcept {
  for (std::size_t bytes : {64, 32}) {
    if (const FlagSearch wide = WideFlagSearch(bytes)) return wide;
  }
  return &NarrowSearch;
}

std::size_t ChooseSearch(const unsigned char* text, std::size_t pos, const FlagBytes& bytes, bool seekPair) noexcept;

// chosen holds the search in use; the first search puts the processor's own
// in its place. Every thread that races to choose chooses the same.
std::atomic<FlagSearch> chosen{&ChooseSearch};

std::size_t ChooseSearch(const unsigned char* text, std::size_t pos, const FlagBytes& bytes, bool seekPair) noexcept {
  const FlagSearch search = ForThisProcessor();
  chosen.store(search, std::memory_order_relaxed);
  return search(text, pos, bytes, seekPair);
}

}  // namespace

std::size_t FindFlagged(const unsigned char* text, std::size_t pos, const FlagBytes& bytes, bool seekPair) noexcept {
  return chosen.load(std::memory_order_relaxed)(text, pos, bytes, seekPair);
}

std::size_t FlagSearchVectorBytes() noexcept {
  FlagSearch search = chosen.load(std::memory_order_relaxed);
  if (search == &ChooseSearch) search = ForThisProcessor();
  for (std::size_t bytes : {64, 32}) {
    if (search == WideFlagSearch(bytes)) return bytes;
  }
  return sizeof(Bytes16::Vector);
}

bool UseFlagSearchWidthForTesting(std::size_t vectorBytes) noexcept {
  const FlagSearch search = vectorBytes == sizeof(Bytes16::Vector) ? &NarrowSearch : WideFlagSearch(vectorBytes);
  if (search == nullptr) return false;
  chosen.store(search, std::memory_order_relaxed);
  return true;
}

void UseProcessorFlagSearchForTesting() noexcept { chosen.store(ForThisProcessor(), std::memory_order_relaxed); }

}  // namespace tarvex::platform
